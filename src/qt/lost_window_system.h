// The end of the launcher when its window system cannot be set up or goes
// away. Qt's xcb back end and Xlib end a process whose X server is gone with
// exit(1), and Qt's set-up or Mesa's GLX may fault on the dead connection
// before either notices; the launcher ends as it does for every other failure
// instead (platform/process_end.h), with status 1 and "Error: ".
#pragma once

#include <QGuiApplication>
#include <QString>
#include <string>

namespace kestrove {

// Just before the QGuiApplication is made: while it sets up the windowing
// back end, an I/O error of Xlib or a fault of the set-up ends the process.
void begin_window_system_set_up();

// Once it exists: from then on, on X11, Xlib's I/O errors, and the faults of
// any thread once the connection to the X server is broken, end the process.
void finish_window_system_set_up(QGuiApplication& app);

// While the QGuiApplication sets up the windowing back end.
bool setting_up_window_system();

// Whether the connection to the X server is known to be broken.
bool window_system_lost();

// Qt's own report that its connection to the X server broke, which it
// follows with exit(1).
bool reports_lost_window_system(const QString& message);

// The error output of that end, with what Qt or the system said of it.
std::string lost_window_system_output(const std::string& detail);

}  // namespace kestrove
