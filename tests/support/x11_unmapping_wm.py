#!/usr/bin/python3
"""A window manager that never maps a window: it takes the redirection of the
root window's children, so a client's request to map a top-level window comes
to it instead of the server, and it lets every such request go unanswered
(size and place requests are granted). A window shown under it is never on
screen and never drawn. Writes the file named by the first argument once it
holds the redirection, then appends the id of each window it kept from the
screen to the file named by the second, one a line, until it is ended."""
import sys

from Xlib import X, display


def main():
    ready_file, kept_file = sys.argv[1], sys.argv[2]
    d = display.Display()
    root = d.screen().root
    refused = []
    # Only one client may hold it: another window manager makes this fail.
    root.change_attributes(event_mask=X.SubstructureRedirectMask, onerror=lambda *args: refused.append(args))
    d.sync()
    if refused:
        print("another window manager holds the root window", file=sys.stderr)
        return 1
    with open(ready_file, "w") as ready:
        ready.write("ready\n")
    while True:
        event = d.next_event()
        if event.type == X.MapRequest:
            with open(kept_file, "a") as kept:
                kept.write("%d\n" % event.window.id)
        elif event.type == X.ConfigureRequest:
            changes = {}
            for name, bit in (("x", X.CWX), ("y", X.CWY), ("width", X.CWWidth), ("height", X.CWHeight),
                              ("border_width", X.CWBorderWidth)):
                if event.value_mask & bit:
                    changes[name] = getattr(event, name)
            # A window already gone is no fault of anyone's.
            event.window.configure(onerror=lambda *args: None, **changes)


if __name__ == "__main__":
    sys.exit(main())
