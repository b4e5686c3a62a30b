// Starts the log as the launcher does, at a moment the test chooses:
// log_probe APP_DIR FIFO. It says it is ready (APP_DIR/ready-PID), waits for
// one byte on the FIFO, then opens the log and writes one line. Several
// probes woken by one write start their rotations together.
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "log/log.h"

int main(int argc, char** argv)
{
    if (argc != 3) return 2;
    const int go = ::open(argv[2], O_RDONLY | O_CLOEXEC);
    if (go < 0) return 3;
    const std::string ready = std::string(argv[1]) + "/ready-" + std::to_string(::getpid());
    ::close(::open(ready.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    char byte = 0;
    if (::read(go, &byte, 1) != 1) return 4;
    kestrove::init_log(argv[1]);
    kestrove::log_line("sonda " + std::to_string(::getpid()));
    return 0;
}
