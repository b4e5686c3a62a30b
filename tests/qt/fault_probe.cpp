// Faults on a thread of its own with the launcher's window-system handlers in
// place, as a crash reporter sees them: its handler is put in place first and
// writes "si_code N" for what it is handed, then lets the signal end the
// program under the default action.
// Usage: fault_probe set-up|after|lost null-write|sent|abort|fatal|write-lost
//   set-up: between the begin and the end of the window system's set-up
//   after:  once the launcher's window on the DISPLAY is made
//   lost:   once it is made, while the end on a lost X server is under way;
//           that end goes on once the faulting thread waits in it
// write-lost is no fault: a request is written to a connection that takes no
// more writes, as when the X server has gone.
#include <QGuiApplication>
#include <QtGlobal>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "lost_window_system.h"
#include "proc_stat.h"
#include "qt_toolkit.h"
#include "stdout_flush_hook.h"
#include <xcb/xcb.h>

namespace {

void write_text(const char* text, std::size_t size) { (void)!::write(STDERR_FILENO, text, size); }

// Only what is safe in a signal handler.
void report(int signal, siginfo_t* info, void*)
{
    char digits[16];
    std::size_t at = sizeof digits;
    const bool negative = info->si_code < 0;
    for (unsigned value = negative ? 0u - unsigned(info->si_code) : unsigned(info->si_code);;) {
        digits[--at] = char('0' + value % 10);
        if ((value /= 10) == 0) break;
    }
    if (negative) digits[--at] = '-';
    write_text("si_code ", 8);
    write_text(digits + at, sizeof digits - at);
    write_text("\n", 1);
    // The action is the default again: a fault repeats as this returns, a
    // sent signal must be sent again.
    if (info->si_code <= 0) ::raise(signal);
}

void fault(const std::string& how)
{
    if (how == "null-write") {
        // Read at run time, so that the compiler cannot see the null pointer.
        static volatile std::uintptr_t nowhere = 0;
        *reinterpret_cast<volatile int*>(nowhere) = 1;
    } else if (how == "sent") {
        ::kill(::getpid(), SIGSEGV);
    } else if (how == "abort") {
        std::abort();
    } else if (how == "fatal") {
        qFatal("falha de teste");
    } else if (how == "write-lost") {
        xcb_connection_t* connection = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
        const int socket = xcb_get_file_descriptor(connection);
        ::shutdown(socket, SHUT_WR);
        // Written straight to the socket: libxcb may already have marked the
        // connection broken on the hang-up and write nothing itself.
        const unsigned char no_operation[] = {127, 0, 1, 0};
        (void)!::write(socket, no_operation, sizeof no_operation);
        xcb_no_operation(connection);
        xcb_flush(connection);
    }
}

[[noreturn]] void end_on_lost_display_with_a_fault(const std::string& how)
{
    using namespace std::chrono_literals;
    // Runs as the end on a lost display flushes the standard output.
    kestrove::testing::hook_stdout_flush([how] {
        if (!kestrove::testing::runs_until_it_pauses([how] { fault(how); }, 20s))
            std::fputs("the faulting thread did not wait for the end\n", stderr);
    });
    kestrove::end_on_lost_window_system("The X11 connection broke (error 1). Did the X11 server die?");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) return 2;
    const std::string moment = argv[1];
    const std::string how = argv[2];
    struct sigaction reporter{};
    reporter.sa_sigaction = report;
    reporter.sa_flags = SA_SIGINFO | SA_RESETHAND;
    for (int signal : {SIGSEGV, SIGABRT}) ::sigaction(signal, &reporter, nullptr);

    // The window made as the launcher makes it, with its message handler.
    kestrove::QtToolkit toolkit;
    std::shared_ptr<kestrove::MainWindow> window;
    if (moment == "after" || moment == "lost") {
        auto made = toolkit.create_window();
        if (!made) return 3;
        window = std::move(*made);
    } else {
        kestrove::begin_window_system_set_up();
    }
    if (moment == "lost") end_on_lost_display_with_a_fault(how);
    std::thread(fault, how).join();
    // Qt tells of the broken connection in its event loop.
    if (how == "write-lost") return QGuiApplication::exec();
    return 0;
}
