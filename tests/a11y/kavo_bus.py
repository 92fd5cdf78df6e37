"""The program as a screen reader meets it: KAVO started on the private desktop
session (scripts/a11y-session) and read over the accessibility bus with pyatspi;
keys typed and mouse clicks made on the virtual display with xdotool."""

import os
import signal
import subprocess
import tempfile
import time


def session_environment():
    """The environment of the desktop session the CTest fixture started."""
    env = dict(os.environ)
    with open(os.path.join(os.environ["KAVO_A11Y_SESSION"], "env")) as f:
        for line in f:
            name, _, value = line.strip().partition("=")
            if name:
                env[name] = value
    return env


# The bus is found through the session's environment when pyatspi is loaded.
os.environ.update(session_environment())

import pyatspi  # noqa: E402
from gi.repository import GLib  # noqa: E402

WINDOW_TITLE = "KAVO 32000 Hz SSB"


class Deadline:
    def __init__(self, seconds):
        self.end = time.monotonic() + seconds

    def passed(self):
        return time.monotonic() >= self.end


def serve_bus():
    """Delivers the bus events that have arrived to their listeners."""
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


def wait_until(condition, seconds, what):
    """Serves the bus until condition() is true; fails after `seconds`."""
    deadline = Deadline(seconds)
    while True:
        serve_bus()
        result = condition()
        if result:
            return result
        if deadline.passed():
            raise AssertionError(f"not within {seconds} s: {what}")
        time.sleep(0.01)


def role(obj):
    return obj.getRoleName()


def descendants(obj):
    for child in obj:
        if child is None:
            continue
        yield child
        yield from descendants(child)


class Events:
    """Records the bus events of the given types, with the time each arrived and
    what read(source) found when it arrived."""

    def __init__(self, *types, read=None):
        self.types = types
        self.read = read
        # (monotonic time, event type, source, detail1, any_data, what read found)
        self.seen = []
        pyatspi.Registry.registerEventListener(self._record, *types)

    def _record(self, event):
        found = None
        if self.read:
            try:
                found = self.read(event.source)
            except Exception:  # the object may be gone already
                pass
        self.seen.append((time.monotonic(), event.type, event.source, event.detail1,
                          event.any_data, found))

    def close(self):
        pyatspi.Registry.deregisterEventListener(self._record, *self.types)


class Kavo:
    """The program, started in a scratch working folder; on the bus as `app`. When it
    does not appear there within `appear_within` seconds, it is ended and the
    constructor fails. `environment` adds to or replaces the session's variables."""

    def __init__(self, binary, settings=None, pulse_server=None, appear_within=20,
                 environment=None):
        self.env = session_environment()
        # On the session's X display, whatever platform the caller's environment names
        # (offscreen, as for the widget tests, would never reach the bus).
        self.env["QT_QPA_PLATFORM"] = "xcb"
        if pulse_server:
            self.env["PULSE_SERVER"] = pulse_server
        self.env.update(environment or {})
        self.folder = tempfile.TemporaryDirectory(prefix="kavo-a11y-")
        if settings:
            with open(os.path.join(self.folder.name, "KAVO.ini"), "w", newline="") as f:
                f.write(settings)
        # Its standard error tells what went wrong when it does not end well (a
        # sanitizer's report, say).
        self.errors = tempfile.TemporaryFile(mode="w+")
        self.process = subprocess.Popen([binary], cwd=self.folder.name, env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=self.errors)
        try:
            self.app = wait_until(self._on_bus, appear_within,
                                  "KAVO appears on the accessibility bus")
        except BaseException as error:
            # Nobody holds the program yet to stop it: end it here, with what it said.
            self._end()
            self.errors.seek(0)
            said = self.errors.read()[-4000:]
            self.errors.close()
            self.folder.cleanup()
            if isinstance(error, AssertionError):
                raise AssertionError(f"{error}; KAVO's standard error:\n{said}") from None
            raise

    def _on_bus(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            try:
                if app is not None and app.get_process_id() == self.process.pid:
                    return app
            except GLib.Error:
                continue
        return None

    def window(self):
        """The main window's object, once it is shown."""
        def shown():
            for child in self.app:
                if child is not None and child.name == WINDOW_TITLE and \
                        child.getState().contains(pyatspi.STATE_SHOWING):
                    return child
            return None
        return wait_until(shown, 20, "the main window is shown")

    def find(self, role_name, name, root=None):
        for obj in descendants(root or self.app):
            if role(obj) == role_name and obj.name == name:
                return obj
        raise AssertionError(f"no {role_name} named {name!r}")

    def x_window(self):
        out = subprocess.run(["xdotool", "search", "--sync", "--name", WINDOW_TITLE],
                             env=self.env, capture_output=True, text=True, timeout=20,
                             check=True).stdout.split()
        return out[0]

    def focus_window(self):
        """Gives the window the keyboard, as a window manager does on a click."""
        subprocess.run(["xdotool", "windowfocus", "--sync", self.x_window()], env=self.env,
                       check=True, timeout=20)

    def keys(self, *keys):
        subprocess.run(["xdotool", "key", "--delay", "10", *keys], env=self.env, check=True,
                       timeout=20)

    def click(self, x, y):
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"],
                       env=self.env, check=True, timeout=20)

    def _end(self):
        """Ends the program at once, if it still runs, and reaps it."""
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()

    def stop(self):
        """Ends the program as a desktop does at logout; it must end cleanly."""
        try:
            if self.process.poll() is None:
                self.process.send_signal(signal.SIGTERM)
                try:
                    self.process.wait(timeout=20)
                except subprocess.TimeoutExpired:
                    self._end()
                    raise AssertionError("KAVO did not end within 20 s of SIGTERM")
            if self.process.returncode != 0:
                self.errors.seek(0)
                raise AssertionError(f"KAVO ended with {self.process.returncode}:\n"
                                     + self.errors.read()[-4000:])
        finally:
            self.errors.close()
            self.folder.cleanup()
