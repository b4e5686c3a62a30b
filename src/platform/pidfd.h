// pidfd calls through syscall(): this glibc's <sys/pidfd.h> lacks C linkage
// for C++ callers.
#pragma once

#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace kestrove::platform {

inline int open_pidfd(int pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

inline bool send_pidfd_signal(int pidfd, int signal)
{
    return ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0;
}

}  // namespace kestrove::platform
