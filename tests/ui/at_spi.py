#!/usr/bin/python3
"""The accessibility bus of Linux screen readers, for one test.

at_spi.py bus FOLDER
    Runs a private session bus with the accessibility bus started on it, and
    puts FOLDER/bus-ready (the session bus's address) in place once both
    answer, or ends with status 1 when they do not; what the daemons say goes
    to FOLDER/bus.log. The sockets of both buses lie in a folder of their own,
    /tmp/kestrove-bus-*, which only this user may enter.
    On SIGTERM it ends them and waits for every process they started: it is
    their subreaper, so nothing is left behind, not even as a zombie; then it
    removes the sockets' folder.

at_spi.py read PID
    Prints what a screen reader finds in the application of process PID, one
    line per object in tree order, indented by depth: the role, then the name
    when there is one, a description that is not the name, the action names,
    "editable" for an object whose text may be set and "hidden" for an object
    that is not showing. Exits 1 while that
    application is not on the bus.

at_spi.py focus
    Prints "listening" once the accessibility registry holds its listener for
    focus changes, then a line for every object that takes the focus, as a
    screen reader is told of it: its application's process id, the object as
    `read` prints it, then "in tree" when it is found from the application
    down, at its own place in each of its ancestors, or "outside the tree".
    An application started after "listening" sends every focus change (Qt
    asks the registry for its listeners as it joins the bus). Runs until it
    is ended.
"""
import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PR_SET_CHILD_SUBREAPER = 36


def descendants():
    """Processes whose parent is this one."""
    mine = os.getpid()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == mine:
            found.append(int(entry))
    return found


def end_all(deadline):
    """Asks every child to end, the orphans of the buses as they come to this
    subreaper too, and waits for each; past the deadline they are killed."""
    asked = set()
    while True:
        try:
            while os.waitpid(-1, os.WNOHANG)[0]:
                pass
        except ChildProcessError:
            return
        late = time.monotonic() > deadline
        for child in descendants():
            if late or child not in asked:
                try:
                    os.kill(child, signal.SIGKILL if late else signal.SIGTERM)
                except ProcessLookupError:
                    pass
                asked.add(child)
        time.sleep(0.01)


def unblock_signals():
    """A child starts with no signal blocked: the mask would pass to every daemon it starts."""
    signal.pthread_sigmask(signal.SIG_SETMASK, set())


def serve(folder):
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        sys.exit("prctl: " + os.strerror(ctypes.get_errno()))
    # Both are taken from the queue below, never by a handler.
    signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM, signal.SIGCHLD})

    # dbus-daemon refuses a socket path past 99 bytes, and FOLDER may lie
    # some test folders deep below a long TMPDIR: the sockets get a short
    # folder of their own (mode 0700).
    sockets = tempfile.mkdtemp(prefix="kestrove-bus-", dir="/tmp")
    try:
        run_buses(folder, sockets)
    finally:
        shutil.rmtree(sockets, ignore_errors=True)


def run_buses(folder, sockets):
    socket = os.path.join(sockets, "session-bus")
    address = "unix:path=" + socket
    log = open(os.path.join(folder, "bus.log"), "w")
    session = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address],
                               # passed on to the accessibility bus's launcher, which puts its socket
                               # there (past the limit, loose in /tmp)
                               env=dict(os.environ, XDG_RUNTIME_DIR=sockets),
                               stdin=subprocess.DEVNULL, stdout=log, stderr=log, preexec_fn=unblock_signals)
    deadline = time.monotonic() + 20
    while not os.path.exists(socket) and session.poll() is None and time.monotonic() < deadline:
        time.sleep(0.01)
    # Asking for the accessibility bus's address starts it (D-Bus activation)
    # and answers once it runs; the launcher then finds it registered.
    try:
        started = subprocess.run(["dbus-send", "--session", "--dest=org.a11y.Bus", "--print-reply",
                                  "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                                 env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address),
                                 stdout=subprocess.DEVNULL, stderr=log, timeout=20, preexec_fn=unblock_signals)
    except subprocess.TimeoutExpired:
        started = None
    if not started or started.returncode != 0:
        end_all(time.monotonic() + 10)
        sys.exit("the accessibility bus did not start; see " + log.name)
    # Renamed into place whole: a reader that finds the file finds the address in it.
    ready = os.path.join(folder, "bus-ready")
    with open(ready + ".tmp", "w") as out:
        out.write(address)
    os.replace(ready + ".tmp", ready)
    while session.poll() is None and signal.sigwaitinfo({signal.SIGTERM, signal.SIGCHLD}).si_signo != signal.SIGTERM:
        pass
    end_all(time.monotonic() + 10)


def line(pyatspi, node, depth):
    parts = [node.getRoleName()]
    if node.name:
        parts.append(node.name)
    if depth == 0:
        return "|".join(parts)  # the application: its description is the executable's path
    if node.description and node.description != node.name:
        parts.append("description=" + node.description)
    try:
        action = node.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        if names:
            parts.append("actions=" + ",".join(names))
    except NotImplementedError:
        pass
    try:
        node.queryEditableText()
        parts.append("editable")
    except NotImplementedError:
        pass
    if not node.getState().contains(pyatspi.STATE_SHOWING):
        parts.append("hidden")
    return "  " * depth + "|".join(parts)


def read(pid):
    import pyatspi
    desktop = pyatspi.Registry.getDesktop(0)
    seen = []
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is None:
            continue
        seen.append(f"{app.name} (process {app.get_process_id()})")
        if app.get_process_id() == pid:
            lines = []

            def walk(node, depth):
                lines.append(line(pyatspi, node, depth))
                for k in range(node.childCount):
                    walk(node.getChildAtIndex(k), depth + 1)

            walk(app, 0)
            print("\n".join(lines))
            return 0
    print(f"no application of process {pid} on the bus, only: {seen}", file=sys.stderr)
    return 1


def in_tree(pyatspi, node):
    """Whether a reader walking down from the application meets `node`."""
    while node.getRole() != pyatspi.ROLE_APPLICATION:
        parent = node.parent
        index = node.getIndexInParent()
        if parent is None or index < 0 or index >= parent.childCount:
            return False
        if parent.getChildAtIndex(index) != node:
            return False
        node = parent
    return True


def registered_events():
    """The events the accessibility registry has listeners for."""
    from gi.repository import Gio, GLib
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
    bus = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)
    try:
        listed = bus.call_sync("org.a11y.atspi.Registry", "/org/a11y/atspi/registry", "org.a11y.atspi.Registry",
                               "GetRegisteredEvents", None, None, Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
    finally:
        bus.close_sync(None)
    return [event for _, event in listed]


def focus():
    import pyatspi
    event_name = "object:state-changed:focused"

    def focused(event):
        node = event.source
        if not event.detail1 or node is None:
            return
        try:
            # The list may add or drop the cards around the focused one while
            # the walk reads the indexes: a card in the tree is found again
            # once the list is still.
            deadline = time.monotonic() + 5
            found = in_tree(pyatspi, node)
            while not found and time.monotonic() < deadline:
                time.sleep(0.02)
                found = in_tree(pyatspi, node)
            where = "in tree" if found else "outside the tree"
            print(f"{node.get_process_id()}|{line(pyatspi, node, 1).strip()}|{where}", flush=True)
        except Exception as error:  # the object went while it was read
            print("unreadable|" + str(error), flush=True)

    pyatspi.Registry.registerEventListener(focused, event_name)
    # The registration reaches the registry on a connection of libatspi's:
    # asked on another one, it may not be there yet. The registry lists it in
    # the spelling of D-Bus.
    deadline = time.monotonic() + 20
    while "Object:StateChanged:Focused" not in registered_events():
        if time.monotonic() > deadline:
            return "the registry never listed the focus listener"
        time.sleep(0.01)
    print("listening", flush=True)
    pyatspi.Registry.start()
    return 0


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "bus":
        serve(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "read":
        sys.exit(read(int(sys.argv[2])))
    elif len(sys.argv) == 2 and sys.argv[1] == "focus":
        sys.exit(focus())
    else:
        sys.exit(__doc__)
