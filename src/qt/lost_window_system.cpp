#include "lost_window_system.h"

#include <QGuiApplication>
#include <array>
#include <atomic>
#include <csignal>
#include <dlfcn.h>
#include <string_view>

#include "platform/process_end.h"

// After Qt's headers: Xlib's macros (None, Bool, Status) would break them.
#include <X11/Xlib.h>
#include <xcb/xcb.h>

namespace kestrove {
namespace {

std::atomic<bool> setting_up{false};
std::atomic<xcb_connection_t*> connection{nullptr};

// Xlib and xcb are looked up in the process, not linked: Qt's GUI library
// loads them with GLX, its xcb back end with the X connection, and a library
// linked here would come before Qt's and the C library in the search for
// every symbol the start-up resolves.
template <typename Function>
Function* loaded_function(const char* name)
{
    return reinterpret_cast<Function*>(::dlsym(RTLD_DEFAULT, name));
}

void set_io_error_handler(XIOErrorHandler handler)
{
    if (auto* set = loaded_function<decltype(XSetIOErrorHandler)>("XSetIOErrorHandler")) set(handler);
}

// Found before a fault handler needs it: dlsym is not safe there.
std::atomic<decltype(xcb_connection_has_error)*> has_error{nullptr};
// Made before the fault handler may need them: it must not allocate.
constexpr std::string_view set_up_fault_output = "Error: falha ao preparar o sistema de janelas\n";
std::string lost_fault_output;

constexpr std::array fault_signals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
std::array<struct sigaction, fault_signals.size()> previous_actions{};

std::string disconnected(Display* display)
{
    return lost_window_system_output(std::string("servidor X ") + (display ? DisplayString(display) : "") +
                                     " desconectado");
}

// Never returns: Xlib calls exit() when its handler does.
int on_x_io_error(Display* display) { platform::end_process(1, disconnected(display)); }

// Qt's set-up of the back end and Mesa's GLX read the replies of a
// connection that broke as if they came, and fault. While the back end is set
// up a fault fails the set-up, as Qt's fatal messages there do; afterwards
// only a fault on a broken connection ends the process here. Any other is
// raised again under the action it would have had.
void on_fault(int signal)
{
    if (setting_up.load()) platform::end_process_from_signal(1, set_up_fault_output);
    if (window_system_lost()) platform::end_process_from_signal(1, lost_fault_output);
    for (std::size_t i = 0; i < fault_signals.size(); ++i)
        if (fault_signals[i] == signal) ::sigaction(signal, &previous_actions[i], nullptr);
    ::raise(signal);
}

}  // namespace

void begin_window_system_set_up()
{
    setting_up = true;
    set_io_error_handler(on_x_io_error);
    struct sigaction action{};
    action.sa_handler = on_fault;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < fault_signals.size(); ++i)
        ::sigaction(fault_signals[i], &action, &previous_actions[i]);
}

void finish_window_system_set_up(QGuiApplication& app)
{
    if (auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>(); x11 && x11->connection()) {
        lost_fault_output = disconnected(x11->display());
        has_error = loaded_function<decltype(xcb_connection_has_error)>("xcb_connection_has_error");
        connection = x11->connection();
        // Again: Qt put its own in place, which prints a warning and hands
        // over to Xlib's default, exit(1).
        set_io_error_handler(on_x_io_error);
    }
    setting_up = false;
}

bool setting_up_window_system() { return setting_up.load(); }

bool window_system_lost()
{
    xcb_connection_t* current = connection.load();
    const auto broken = has_error.load();
    return current && broken && broken(current);
}

bool reports_lost_window_system(const QString& message)
{
    return message.startsWith(QLatin1String("The X11 connection broke"));
}

std::string lost_window_system_output(const std::string& detail)
{
    return "Error: a conexão com o sistema de janelas caiu: " + detail + "\n";
}

}  // namespace kestrove
