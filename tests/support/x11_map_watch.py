#!/usr/bin/python3
"""Waits for a top-level window with the given title to be mapped and ends
at once, printing its id. Writes the file named by the first argument once
it listens, so that a window mapped afterwards cannot be missed, and the one
named by the third, when given, as the first top-level window is made: Qt's
xcb back end makes one as its connection is set up, a few milliseconds
before the QGuiApplication is made."""
import sys

from Xlib import X, display


def title_of(d, window):
    try:
        name = window.get_full_property(d.intern_atom("_NET_WM_NAME"), d.intern_atom("UTF8_STRING"))
        return name.value.decode() if name else window.get_wm_name()
    except Exception:
        return None


def main():
    ready_file, title = sys.argv[1], sys.argv[2]
    created_file = sys.argv[3] if len(sys.argv) > 3 else None
    d = display.Display()
    root = d.screen().root
    root.change_attributes(event_mask=X.SubstructureNotifyMask)
    d.sync()
    with open(ready_file, "w") as ready:
        ready.write("ready\n")
    # Blocks on the connection rather than polling it: the caller times the
    # moments after the map from this process's end.
    while True:
        event = d.next_event()
        if event.type == X.CreateNotify and created_file:
            with open(created_file, "w") as created:
                created.write("created\n")
            created_file = None
        if event.type == X.MapNotify and title_of(d, event.window) == title:
            print("mapped %d" % event.window.id, flush=True)
            return 0


if __name__ == "__main__":
    sys.exit(main())
