#!/usr/bin/python3
"""Asks a top-level X11 window, found by its title, to close (WM_DELETE_WINDOW),
as a window manager's close button would. Waits for the window to appear."""
import sys
import time

from Xlib import X, display, protocol


def find(d, title):
    root = d.screen().root
    for window in root.query_tree().children:
        try:
            name = window.get_full_property(d.intern_atom("_NET_WM_NAME"), d.intern_atom("UTF8_STRING"))
            text = name.value.decode() if name else window.get_wm_name()
            if text == title and window.get_attributes().map_state == X.IsViewable:
                return window
        except Exception:
            continue
    return None


def main():
    title, timeout = sys.argv[1], float(sys.argv[2]) if len(sys.argv) > 2 else 20.0
    d = display.Display()
    deadline = time.monotonic() + timeout
    window = None
    while window is None and time.monotonic() < deadline:
        window = find(d, title)
        if window is None:
            time.sleep(0.05)
    if window is None:
        print("window not found: " + title, file=sys.stderr)
        return 1
    protocols = d.intern_atom("WM_PROTOCOLS")
    delete = d.intern_atom("WM_DELETE_WINDOW")
    event = protocol.event.ClientMessage(window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(event)
    # A round trip, not a flush: leaving right after a flush sometimes lost the
    # message, and the launcher never saw the close.
    d.sync()
    return 0


if __name__ == "__main__":
    sys.exit(main())
