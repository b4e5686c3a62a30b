#!/usr/bin/python3
"""Waits for a client to ask for a window to be iconified (the WM_CHANGE_STATE
message a window manager receives on the root window) and prints that
window's id. Writes the file named by the first argument once it listens."""
import sys
import time

from Xlib import X, display

ICONIC_STATE = 3


def main():
    ready_file, timeout = sys.argv[1], float(sys.argv[2]) if len(sys.argv) > 2 else 30.0
    d = display.Display()
    root = d.screen().root
    # Qt sends it with the structure-notify mask, xdotool and others with substructure-notify.
    root.change_attributes(event_mask=X.StructureNotifyMask | X.SubstructureNotifyMask)
    change_state = d.intern_atom("WM_CHANGE_STATE")
    d.sync()
    with open(ready_file, "w") as ready:
        ready.write("ready\n")
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if not d.pending_events():
            time.sleep(0.02)
            continue
        event = d.next_event()
        if event.type == X.ClientMessage and event.client_type == change_state:
            if event.data[1][0] == ICONIC_STATE:
                print("iconify %d" % event.window.id)
                return 0
    print("no iconify request", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
