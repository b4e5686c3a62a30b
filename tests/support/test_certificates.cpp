#include "test_certificates.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace kestrove::testing {
namespace {

void run(const std::string& command)
{
    // The output is thrown away, and any non-zero status, including a shell that cannot find
    // openssl, throws with the command's text.
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// Single quotes keep the shell from splitting a path that holds spaces.
std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// Elliptic-curve keys keep the set-up fast.
CertificatePair signed_by_ca(const std::filesystem::path& dir, const std::string& name, const std::string& names,
                             const std::filesystem::path& ca_cert, const std::filesystem::path& ca_key)
{
    const CertificatePair pair{dir / (name + ".pem"), dir / (name + ".key")};
    const auto request = dir / (name + ".csr");
    const auto extensions = dir / (name + ".ext");
    // The extension file limits the certificate to serving the listed names and keeps it from
    // signing others.
    write_file(extensions, "subjectAltName=" + names + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    run("openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=" + name + " -keyout " +
        quoted(pair.key) + " -out " + quoted(request));
    // -CAcreateserial creates the serial file beside the CA certificate when none exists yet.
    run("openssl x509 -req -in " + quoted(request) + " -CA " + quoted(ca_cert) + " -CAkey " + quoted(ca_key) +
        " -CAcreateserial -days 2 -sha256 -extfile " + quoted(extensions) + " -out " + quoted(pair.certificate));
    return pair;
}

}  // namespace

TestCertificates::TestCertificates()
{
    const auto& dir = dir_.path();
    ca_file_ = dir / "ca.pem";
    const auto ca_key = dir / "ca.key";
    run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj '/CN=Kestrove Test CA'"
        " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign -keyout " +
        quoted(ca_key) + " -out " + quoted(ca_file_));
    loopback_ = signed_by_ca(dir, "loopback", "IP:127.0.0.1,DNS:localhost", ca_file_, ca_key);
    wrong_host_ = signed_by_ca(dir, "wrong-host", "DNS:wrong-host.invalid", ca_file_, ca_key);
    // No CA signs it, so a client that trusts only ca_file_ rejects it, even though its name
    // matches 127.0.0.1.
    self_signed_ = {dir / "self-signed.pem", dir / "self-signed.key"};
    run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=127.0.0.1"
        " -addext subjectAltName=IP:127.0.0.1 -keyout " +
        quoted(self_signed_.key) + " -out " + quoted(self_signed_.certificate));
}

}  // namespace kestrove::testing
