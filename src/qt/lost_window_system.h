// The end of the launcher when its window system cannot be set up or goes
// away. Qt's xcb back end and Xlib end a process whose X server is gone with
// exit(1), and Qt or Mesa may abort or fault on the dead connection while
// that end runs; the launcher ends as it does for every other failure instead
// (platform/process_end.h), with status 1 and "Error: ". Any other fault stays
// a crash.
#pragma once

#include <QGuiApplication>
#include <QString>
#include <string>

namespace kestrove {

// Just before the QGuiApplication is made: while it sets up the windowing
// back end, an I/O error of Xlib ends the process.
void begin_window_system_set_up();

// Once it exists: from then on, on X11, Xlib's I/O errors end the process,
// and so does a fault of any thread once the end on a lost X server began; a
// write to the broken connection fails instead of raising SIGPIPE.
void finish_window_system_set_up(QGuiApplication& app);

// While the QGuiApplication sets up the windowing back end.
bool setting_up_window_system();

// Qt's own report that its connection to the X server broke, which it
// follows with exit(1).
bool reports_lost_window_system(const QString& message);

// Ends the process as a lost X server does, with what Qt or the system said
// of it.
[[noreturn]] void end_on_lost_window_system(const std::string& detail);

}  // namespace kestrove
