// The tests take the ports 1 and 9 of 127.0.0.1 for addresses where nothing
// listens (loopback_config.h and many request tests): a connection there is
// refused at once. A machine where something answers there, or where the
// port is filtered, is told so here instead of by failures elsewhere.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace kestrove {
namespace {

// The error of a connection to 127.0.0.1:PORT, 0 when it was taken;
// ETIMEDOUT when nothing answered within ten seconds.
int connection_error(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return errno;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int error = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? 0 : errno;
    if (error == EINPROGRESS) {
        pollfd polled{fd, POLLOUT, 0};
        socklen_t size = sizeof error;
        if (::poll(&polled, 1, 10'000) != 1 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
            error = ETIMEDOUT;
    }
    ::close(fd);
    return error;
}

TEST(ClosedLoopbackPorts, OneAndNineRefuseEveryConnection)
{
    for (const int port : {1, 9}) {
        const int error = connection_error(port);
        EXPECT_EQ(error, ECONNREFUSED) << "127.0.0.1:" << port << ": "
                                       << (error == 0 ? "something took the connection" : std::strerror(error))
                                       << "; the tests take it for a port where nothing listens";
    }
}

}  // namespace
}  // namespace kestrove
