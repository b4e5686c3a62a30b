#include "lost_window_system.h"

#include <QGuiApplication>
#include <array>
#include <atomic>
#include <csignal>
#include <dlfcn.h>

#include "platform/process_end.h"

// After Qt's headers: Xlib's macros (None, Bool, Status) would break them.
#include <X11/Xlib.h>

namespace kestrove {
namespace {

std::atomic<bool> setting_up{false};
// Set as the end on a lost X server begins, before anything else: the faults
// and aborts of other threads on the dead connection then wait for that end.
std::atomic<bool> lost{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read in a signal handler");

// Made before the fault handler may need it: it must not allocate.
std::string lost_fault_output;

constexpr std::array fault_signals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
std::array<struct sigaction, fault_signals.size()> previous_actions{};

// Xlib is looked up in the process, not linked: Qt's GUI library loads it
// with GLX, and a library linked here would come before Qt's and the C
// library in the search for every symbol the start-up resolves.
void set_io_error_handler(XIOErrorHandler handler)
{
    if (auto* set = reinterpret_cast<decltype(XSetIOErrorHandler)*>(::dlsym(RTLD_DEFAULT, "XSetIOErrorHandler")))
        set(handler);
}

std::string lost_output(const std::string& detail)
{
    return "Error: a conexão com o sistema de janelas caiu: " + detail + "\n";
}

std::string disconnected(Display* display)
{
    return std::string("servidor X ") + (display ? DisplayString(display) : "") + " desconectado";
}

// Never returns: Xlib calls exit() when its handler does.
int on_x_io_error(Display* display) { end_on_lost_window_system(disconnected(display)); }

// Once the display is marked lost, a fault or an abort waits for the end under
// way. Any other stays a crash: under the action the signal had before this
// one (the default, unless a sanitizer or crash reporter came first), a fault
// repeats as the handler returns, with its own address and cause, and a
// signal that was sent (si_code <= 0: kill, tgkill, abort) is sent again.
void on_fault(int signal, siginfo_t* info, void*)
{
    if (lost.load()) platform::end_process_from_signal(1, lost_fault_output);
    for (std::size_t i = 0; i < fault_signals.size(); ++i)
        if (fault_signals[i] == signal) ::sigaction(signal, &previous_actions[i], nullptr);
    if (info->si_code <= 0) ::raise(signal);
}

// A write to the connection of an X server that is gone raises SIGPIPE, whose
// default action would end the launcher before Xlib or Qt see the broken
// connection. Caught, not ignored: the programs the launcher starts get the
// default action back when they start.
void on_broken_pipe(int) {}

void catch_broken_pipes()
{
    struct sigaction current{};
    if (::sigaction(SIGPIPE, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
    struct sigaction action{};
    action.sa_handler = on_broken_pipe;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace

void begin_window_system_set_up()
{
    setting_up = true;
    set_io_error_handler(on_x_io_error);
}

void finish_window_system_set_up(QGuiApplication& app)
{
    if (auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>(); x11 && x11->display()) {
        lost_fault_output = lost_output(disconnected(x11->display()));
        // Again: Qt put its own in place, which prints a warning and hands
        // over to Xlib's default, exit(1).
        set_io_error_handler(on_x_io_error);
        struct sigaction action{};
        action.sa_sigaction = on_fault;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < fault_signals.size(); ++i)
            ::sigaction(fault_signals[i], &action, &previous_actions[i]);
        catch_broken_pipes();
    }
    setting_up = false;
}

bool setting_up_window_system() { return setting_up.load(); }

bool reports_lost_window_system(const QString& message)
{
    return message.startsWith(QLatin1String("The X11 connection broke"));
}

void end_on_lost_window_system(const std::string& detail)
{
    lost = true;
    platform::end_process(1, lost_output(detail));
}

}  // namespace kestrove
