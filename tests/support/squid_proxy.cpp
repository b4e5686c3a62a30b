/*
 * Runs a private squid for one test. The constructor writes the password file when a login is
 * asked for; start then picks a port, writes squid.conf, launches squid in the foreground and
 * waits for its ready line in cache.log, with up to five attempts. stop kills and reaps the
 * process, and access_log reads the lines that the custom logformat writes.
 */
#include "squid_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace kestrove::testing {
namespace {

namespace fs = std::filesystem;

// A port nothing listens on now; squid may still lose it to another
// program before it binds, and is then started again on another.
std::uint16_t free_port()
{
    // Binding to port 0 lets the kernel pick a port, getsockname reads the choice back, and the
    // socket is closed so that squid can bind the port.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("no socket for a free port");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    ::close(fd);
    if (!bound) throw std::runtime_error("no free port on 127.0.0.1");
    return ntohs(address.sin_port);
}

std::string password_line(const SquidProxy::Login& login)
{
    // openssl passwd -apr1 prints an APR1 MD5 hash as basic_ncsa_auth reads it, and its trailing
    // newline ends the line in the file.
    const ProcessResult hashed = run_process({"openssl", "passwd", "-apr1", login.password});
    if (hashed.exit_status != 0 || hashed.out.empty()) throw std::runtime_error("openssl passwd failed: " + hashed.err);
    return login.user + ":" + hashed.out;
}

std::string config(const fs::path& dir, std::uint16_t port, const SquidProxy::Options& options)
{
    const std::string d = dir.string();
    std::string text = "http_port 127.0.0.1:" + std::to_string(port) + "\n";
    // Run as root, squid gives up root for this user, who is also the owner of the NobodysDir that
    // the constructor picks in that case.
    if (::geteuid() == 0) text += "cache_effective_user nobody\n";
    // Logs, the core dump folder and the configuration all stay in dir, and the logformat writes
    // method, user and status for each transaction.
    text += "pid_filename none\n"
            "cache_log " + d + "/cache.log\n"
            "logformat kestrove %rm %ru %>Hs\n"
            "access_log stdio:" + d + "/access.log kestrove\n"
            "cache deny all\n"
            "coredump_dir " + d + "\n"
            "netdb_filename none\n"
            "pinger_enable off\n"
            "dns_nameservers 127.0.0.1\n"
            "shutdown_lifetime 0 seconds\n"
            "visible_hostname kestrove-test-proxy\n"
            "acl loopback src 127.0.0.1\n"
            "acl CONNECT method CONNECT\n";
    if (!options.denied_ports.empty()) {
        text += "acl denied_ports port";
        for (std::uint16_t denied : options.denied_ports) text += " " + std::to_string(denied);
        text += "\nhttp_access deny CONNECT denied_ports\n";
    }
    if (options.login) {
        text += "auth_param basic program /usr/lib/squid/basic_ncsa_auth " + d + "/passwd\n"
                "auth_param basic children 1 startup=1 idle=1\n"
                "auth_param basic realm kestrove\n"
                "acl login proxy_auth REQUIRED\n"
                "http_access allow loopback login\n";
    } else {
        text += "http_access allow loopback\n";
    }
    return text + "http_access deny all\n";
}

}  // namespace

SquidProxy::SquidProxy(const Options& options)
{
    if (::geteuid() == 0) dir_ = std::make_unique<NobodysDir>();
    else dir_ = std::make_unique<TempDir>();
    if (options.login) write_file(*dir_ / "passwd", password_line(*options.login));
    // Each attempt picks a new port, so losing a port to another program in between costs only one
    // attempt.
    for (int attempt = 0; attempt < 5; ++attempt)
        if (start(options)) return;
    stop();
    const fs::path log = *dir_ / "cache.log";
    throw std::runtime_error("squid did not start: " + (fs::exists(log) ? read_file(log) : ""));
}

bool SquidProxy::start(const Options& options)
{
    port_ = free_port();
    const fs::path conf = *dir_ / "squid.conf";
    write_file(conf, config(dir_->path(), port_, options));
    std::error_code ignored;
    // A cache.log left by a failed attempt could still hold the ready line, so it is removed
    // before squid starts.
    fs::remove(*dir_ / "cache.log", ignored);
    process_ = std::make_unique<ChildProcess>(std::vector<std::string>{"/usr/sbin/squid", "-N", "-f", conf.string()});
    const std::string ready = "Accepting HTTP Socket connections at";
    const auto listening = [&] {
        return fs::exists(*dir_ / "cache.log") && read_file(*dir_ / "cache.log").find(ready) != std::string::npos;
    };
    // The wait also ends when squid exits; both conditions are checked again afterwards, since
    // either may have changed after the poll.
    eventually([&] { return listening() || !process_->running(); }, std::chrono::seconds(20));
    if (process_->running() && listening()) return true;
    process_.reset();
    return false;
}

SquidProxy::~SquidProxy() { stop(); }

// Squid keeps nothing worth a clean end; its helpers end when their input closes.
void SquidProxy::stop()
{
    // A second call, or the destructor after an explicit stop, does nothing.
    if (!process_) return;
    process_->kill();
    process_->wait(std::chrono::seconds(10));
    process_.reset();
}

std::string SquidProxy::authority() const { return "127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> SquidProxy::access_log() const
{
    std::vector<std::string> lines;
    std::ifstream in(*dir_ / "access.log");
    // Blank lines are skipped, and a log that does not exist gives an empty list.
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace kestrove::testing
