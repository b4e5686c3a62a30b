#!/usr/bin/python3
"""Waits for a top-level window with the given title to be mapped and ends
at once, printing "mapped ID at TIME". Writes the file named by the first
argument once it listens, so that a window mapped afterwards cannot be
missed. With --created it also prints "created at TIME" as the first
top-level window is made: Qt's xcb back end makes one as its connection is
set up, a few milliseconds before the QGuiApplication is made.

TIME is when this watcher read the event, in nanoseconds of CLOCK_MONOTONIC
(the steady clock of a C++ test). The lines go through the output pipe,
never a file, so a busy disk cannot hold one back."""
import sys
import time

from Xlib import X, display


def title_of(d, window):
    try:
        name = window.get_full_property(d.intern_atom("_NET_WM_NAME"), d.intern_atom("UTF8_STRING"))
        return name.value.decode() if name else window.get_wm_name()
    except Exception:
        return None


def main():
    ready_file, title = sys.argv[1], sys.argv[2]
    report_created = "--created" in sys.argv[3:]
    d = display.Display()
    root = d.screen().root
    root.change_attributes(event_mask=X.SubstructureNotifyMask)
    d.sync()
    with open(ready_file, "w") as ready:
        ready.write("ready\n")
    # Blocks on the connection rather than polling it: a caller times the
    # moments after the map from this process's end. The clock is read as
    # each event arrives, so that a caller that learns of one late still
    # knows when it came.
    while True:
        event = d.next_event()
        seen = time.monotonic_ns()
        if event.type == X.CreateNotify and report_created:
            print("created at %d" % seen, flush=True)
            report_created = False
        if event.type == X.MapNotify and title_of(d, event.window) == title:
            print("mapped %d at %d" % (event.window.id, seen), flush=True)
            return 0


if __name__ == "__main__":
    sys.exit(main())
