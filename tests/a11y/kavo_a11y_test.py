"""KAVO read over the real accessibility bus as a screen reader reads it.

    kavo_a11y_test.py KAVO_BINARY [unittest arguments, e.g. Names]

Needs the desktop session of scripts/a11y-session (KAVO_A11Y_SESSION names its
folder) and, for the tests that record, the private audio server (PULSE_SERVER).
"""

import array
import math
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import pyatspi

import window_shots
from kavo_bus import Events, Kavo, descendants, role, serve_bus, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
KAVO = None  # the program, from the command line

BANDS = ["25.0", "28.5", "31.25", "32.77", "20.0"]


def band_names(direction):
    return [f"{direction} {BANDS[m // 2]} kHz, {'upper' if m % 2 == 0 else 'lower'} sideband"
            for m in range(10)]


# What a listener hears of every group: its name and the names of its buttons or
# lists, in the order they are laid out.
GROUPS = {
    "Receive band": band_names("Receive"),
    "Transmit band": band_names("Transmit"),
    "Output channel": ["Transmit signal on the left output, received voice on the right",
                       "Received voice on the left output, transmit signal on the right"],
    "Listen": ["Hear the receive signal only", "Hear the transmit signal only",
               "Hear the receive and transmit signals"],
    "Recording device and input": ["Select device", "Select input"],
}
METERS = {"Transmit input level": "left", "Receive input level": "right"}
# The captions drawn in the band groups, blanks aside: the side caption, then the
# carriers over the button columns.
CAPTIONS = {"Receive band": ["SSB RX LSB", "25.0 28.5 31.25 32.77 20.0"],
            "Transmit band": ["SSB TX LSB", "25.0 28.5 31.25 32.77 20.0"]}
CONTROL_ROLES = ("radio button", "combo box")


def groups(app):
    return {g.name: g for g in descendants(app) if role(g) == "panel" and g.name in GROUPS}


def controls(group):
    return [c for c in group if c is not None and role(c) in CONTROL_ROLES]


def words(text):
    return " ".join(text.split())


def relations(obj, relation_type):
    """The objects that obj has the relation of this type to."""
    return [r.getTarget(i) for r in obj.getRelationSet()
            if r.getRelationType() == relation_type for i in range(r.getNTargets())]


def loose_text(group):
    """What a reader speaks of a group, after its name, each time the focus enters it
    (Orca: its "unrelated labels"): the showing labels inside that label nothing."""
    return [words(o.name) for o in descendants(group) if role(o) == "label" and
            o.getState().contains(pyatspi.STATE_SHOWING) and not o.getRelationSet()]


def pick_first_device_and_input(kavo):
    """Picks the first device ("Monitor of kavo_in") and its first input with the
    keys, as a user may: the device list has the focus at start."""
    kavo.focus_window()
    device_list = kavo.find("combo box", "Select device")
    wait_until(lambda: device_list.getState().contains(pyatspi.STATE_FOCUSED), 10,
               "the device list has the focus at start")
    kavo.keys("Down")
    input_list = kavo.find("combo box", "Select input")
    wait_until(lambda: input_list.getState().contains(pyatspi.STATE_ENABLED), 10,
               "the inputs of the picked device are listed")
    kavo.keys("Tab", "Down")
    panel = groups(kavo.app)["Recording device and input"]
    wait_until(lambda: not panel.getState().contains(pyatspi.STATE_SHOWING), 10,
               "the recording panel closes after the input was picked")


def recording_list(kavo, which):
    """The recording panel's device or input list: the first or second combo box (on
    Linux a combo box is named by its edit text, which a pick changes)."""
    lists = [o for o in descendants(kavo.app) if role(o) == "combo box"]
    return lists[0 if which == "device" else 1]


def pick_first_device_and_input_from_the_device_list(kavo):
    """With a device already picked and the focus in the device list: picks the first
    input with the keys."""
    input_list = recording_list(kavo, "input")
    kavo.keys("Tab")
    wait_until(lambda: input_list.getState().contains(pyatspi.STATE_FOCUSED), 10,
               "the input list has the focus")
    kavo.keys("Down")
    panel = groups(kavo.app)["Recording device and input"]
    wait_until(lambda: not panel.getState().contains(pyatspi.STATE_SHOWING), 10,
               "the recording panel closes after the input was picked")


class Names(unittest.TestCase):
    """Every control and group says what it is; no two band buttons are alike."""

    def setUp(self):
        self.kavo = Kavo(KAVO, pulse_server=os.environ.get("PULSE_SERVER"))
        self.addCleanup(self.kavo.stop)
        self.kavo.window()

    def test_groups_name_their_controls(self):
        found = groups(self.kavo.app)
        self.assertEqual(set(found), set(GROUPS))
        for name, expected in GROUPS.items():
            with self.subTest(group=name):
                self.assertTrue(found[name].description, "the group says what it is for")
                children = controls(found[name])
                self.assertEqual([c.name for c in children], expected)
                for child in children:
                    self.assertTrue(child.description, f"{child.name} says what it does")

    def test_band_captions_are_for_review_not_read_on_entering(self):
        # Entering a band group, a listener hears its name and the button's name,
        # which says band, sideband and direction: not the row of captions.
        found = groups(self.kavo.app)
        for name, captions in CAPTIONS.items():
            with self.subTest(group=name):
                group = found[name]
                self.assertEqual(loose_text(group), [], "read each time the focus enters")
                labels = [o for o in descendants(group) if role(o) == "label"]
                self.assertEqual(sorted(words(o.name) for o in labels), sorted(captions),
                                 "the captions stay where review finds them")
                for label in labels:
                    self.assertEqual(relations(label, pyatspi.RELATION_LABEL_FOR), [group])
                self.assertEqual(relations(group, pyatspi.RELATION_LABELLED_BY), [],
                                 "the group is named by its name alone")
                self.assertTrue(group.description.endswith(
                    "On screen: " + ", ".join(captions) + "."), group.description)

    def test_every_control_has_a_name_and_no_two_alike(self):
        names = [o.name for o in descendants(self.kavo.app) if role(o) in CONTROL_ROLES]
        self.assertEqual(len(names), 27)
        self.assertNotIn("", names)
        self.assertEqual(len(set(names)), len(names), "two controls sound alike")

    def test_meters_are_progress_bars_with_their_scale(self):
        for name in METERS:
            with self.subTest(meter=name):
                meter = self.kavo.find("progress bar", name)
                value = meter.queryValue()
                self.assertEqual((value.minimumValue, value.maximumValue), (0, 32768))
                self.assertEqual(value.currentValue, 0)
                for words in ("yellow up to 21900", "green up to 31000", "red above"):
                    self.assertIn(words, meter.description)


# How long a key may take to move the focus before we take it that it did not: at
# least QUIET, and four times the slowest focus change seen so far, so that a busy
# machine does not turn a slow move into none.
QUIET = 0.15


class KeyReach(unittest.TestCase):
    """Which keys move the focus to which controls, as a listener hears it: every
    focus change reaches the bus with the control's name, and Tab, Shift+Tab and the
    arrows together reach every group, every button and the lists. The table is
    written to key-reach.txt in the working folder."""

    def setUp(self):
        self.focus = Events("object:state-changed:focused")
        self.addCleanup(self.focus.close)
        # Duplex "R" and the other choices away from their start states.
        self.kavo = Kavo(KAVO, settings="3;6;1;1\r\n", pulse_server=os.environ["PULSE_SERVER"])
        self.addCleanup(self.kavo.stop)
        self.kavo.window()
        self.kavo.focus_window()
        self.table = []
        self.latencies = []  # from a key to the focus change it made, in seconds

    def label(self, obj):
        """The control's name; the lists by what they are, since on Linux a combo
        box is named by its edit text, which a pick changes."""
        if role(obj) == "combo box":
            return "device list" if obj == recording_list(self.kavo, "device") else "input list"
        return obj.name

    def gained(self):
        serve_bus()
        return [e[2] for e in self.focus.seen if e[3] == 1]

    def press(self, key):
        """Presses the key; the control that gains the focus, or None when none does."""
        self.focus.seen.clear()
        self.kavo.keys(key)
        pressed = time.monotonic()
        quiet = max([QUIET] + [4 * latency for latency in self.latencies])
        try:
            gained = wait_until(self.gained, quiet, "")
        except AssertionError:
            return None
        self.latencies.append(time.monotonic() - pressed)
        obj = gained[-1]
        self.assertTrue(obj.name, f"a focus change to a {role(obj)} without a name")
        return obj

    def walk(self, key, state):
        """Presses the key until the focus comes back where it started."""
        start = wait_until(lambda: [o for o in descendants(self.kavo.app)
                                    if o.getState().contains(pyatspi.STATE_FOCUSED) and
                                    role(o) in CONTROL_ROLES], 10, "a control has the focus")[0]
        path, here = [self.label(start)], start
        for _ in range(40):
            here = self.press(key)
            if here is None:
                path.append("(stays)")
                break
            path.append(self.label(here))
            if path[-1] == path[0]:
                break
        self.table.append(f"{key:10} {state}: " + " -> ".join(path))
        return set(path)

    def arrows(self, buttons):
        """From every button, each arrow: where the focus goes. The arrows are tried
        from wherever the focus is, so that it seldom has to be moved there first."""
        untried = {button.name: ["Left", "Right", "Up", "Down"] for button in buttons}
        by_name = {button.name: button for button in buttons}
        moves = {}
        here = None
        while any(untried.values()):
            if here is None or not untried[here]:
                here = next(name for name, keys in untried.items() if keys)
                button = by_name[here]
                button.queryComponent().grabFocus()
                wait_until(lambda: button.getState().contains(pyatspi.STATE_FOCUSED), 10,
                           f"{here} takes the focus")
            key = untried[here].pop(0)
            target = self.press(key)
            moves[(here, key)] = target.name if target else "(stays)"
            if target:
                here = target.name
        for button in buttons:
            for key in ("Left", "Right", "Up", "Down"):
                self.table.append(f"{key:10} {button.name} -> {moves[(button.name, key)]}")
        return set(moves.values())

    def test_keys_reach_every_group_button_and_list(self):
        shown = "recording panel shown"
        reached = set()
        for key in ("Tab", "shift+Tab", "Next", "Prior"):
            reached |= self.walk(key, shown)
        # Picking a device with Down enables the input list; it is then reached too.
        device_list = recording_list(self.kavo, "device")
        device_list.queryComponent().grabFocus()
        wait_until(lambda: device_list.getState().contains(pyatspi.STATE_FOCUSED), 10,
                   "the device list has the focus")
        self.kavo.keys("Down")
        input_list = recording_list(self.kavo, "input")
        wait_until(lambda: input_list.getState().contains(pyatspi.STATE_ENABLED), 10,
                   "the inputs are listed")
        reached |= self.walk("Tab", shown + ", device picked")
        pick_first_device_and_input_from_the_device_list(self.kavo)
        closed = "after the pick"
        for key in ("Tab", "shift+Tab", "Next", "Prior"):
            reached |= self.walk(key, closed)
        buttons = [b for g in groups(self.kavo.app).values() for b in controls(g)
                   if role(b) == "radio button"]
        reached |= self.arrows(buttons)
        self.table.append(f"slowest focus change after a key: {max(self.latencies):.3f} s")
        report = "\n".join(self.table) + "\n"
        with open("key-reach.txt", "w") as f:
            f.write(report)
        print(report)
        expected = {name for names in GROUPS.values() for name in names
                    if not name.startswith("Select")} | {"device list", "input list"}
        self.assertEqual(expected - reached, set(), "controls no key reaches")


def tone(left, right, segments, rate=96000):
    """Stereo 16-bit samples of a 937.5 Hz sine on both channels, at peaks `left` and
    `right` times a level that goes from `start` to `end` in each (seconds, start,
    end) segment: a changing level makes a new peak for every captured buffer."""
    samples = array.array("h")
    j = 0
    for seconds, start, end in segments:
        frames = int(seconds * rate)
        for i in range(frames):
            level = start + (end - start) * i / frames
            s = math.sin(2 * math.pi * 937.5 * j / rate)
            samples.extend((round(left * level * s), round(right * level * s)))
            j += 1
    return samples.tobytes()


class Meters(unittest.TestCase):
    """The meters' values follow an input tone, and the bus is not flooded: the tone's
    level changes with every captured buffer, about 47 times a second. It rises, holds
    still to be read, falls, and stops right after a change, so that its fall to 0
    comes too soon to be sent at once."""

    LEFT, RIGHT = 9000, 24000  # the peaks of the tone on each input channel

    def test_values_follow_the_tone_at_most_ten_events_a_second(self):
        events = Events("object:property-change:accessible-value",
                        read=lambda meter: (meter.name, meter.queryValue().currentValue))
        self.addCleanup(events.close)
        kavo = Kavo(KAVO, pulse_server=os.environ["PULSE_SERVER"])
        self.addCleanup(kavo.stop)
        kavo.window()
        pick_first_device_and_input(kavo)
        meters = {name: kavo.find("progress bar", name).queryValue() for name in METERS}
        samples = tone(self.LEFT, self.RIGHT, [(1.5, 0.1, 1.0), (2.0, 1.0, 1.0), (1.0, 1.0, 0.3)])
        player = subprocess.Popen(
            ["pacat", "--playback", "--raw", "--rate=96000", "--channels=2",
             "--format=s16le", "--latency-msec=20", "-d", "kavo_in"],
            stdin=subprocess.PIPE, env=kavo.env)
        feeder = threading.Thread(target=lambda: (player.stdin.write(samples),
                                                  player.stdin.close()))
        feeder.start()
        try:
            for name, expected in (("Transmit input level", self.LEFT),
                                   ("Receive input level", self.RIGHT)):
                wait_until(lambda: abs(meters[name].currentValue - expected) < expected * 0.02,
                           15, f"{name} reads the tone's peak {expected}")
        finally:
            # The bus is served meanwhile, so each event is timed when it comes.
            wait_until(lambda: player.poll() is not None, 30, "the tone has been played")
            feeder.join()
        for name in METERS:
            wait_until(lambda: meters[name].currentValue == 0, 15,
                       f"{name} falls to 0 after the tone")

        def last_announced(name):
            values = [e[5] for e in events.seen if e[5] and e[5][0] == name]
            return values[-1][1] if values else None
        # The change to 0 reaches the bus, however soon it came after the one before:
        # the last event, when it arrived, found the meter at 0.
        for name in METERS:
            wait_until(lambda: last_announced(name) == 0, 5, f"{name}'s fall to 0 is announced")
        for name in METERS:
            with self.subTest(meter=name):
                times = [e[0] for e in events.seen if e[5] and e[5][0] == name]
                # The rise and the fall (2.5 s) had room for 22 events.
                self.assertGreater(len(times), 10, "the value changes were announced")
                busiest = max(sum(1 for t in times if start <= t < start + 1.0)
                              for start in times)
                self.assertLessEqual(busiest, 10, "value changes in one second")


class Notices(unittest.TestCase):
    """A message box arrives as an alert whose whole text can be read."""

    def start_without_a_server(self):
        """The program with no sound server, and the start-up error's alert."""
        events = Events("window:create", "window:activate", "object:state-changed:showing")
        self.addCleanup(events.close)
        kavo = Kavo(KAVO, pulse_server="unix:/nonexistent/kavo-no-server")
        self.addCleanup(kavo.stop)

        def alert():
            for _, _, source, _, _, _ in events.seen:
                try:
                    if source is not None and role(source) == "alert":
                        return source
                except Exception:
                    continue
            return None
        return kavo, wait_until(alert, 20, "an alert is announced")

    def test_start_error_is_an_alert(self):
        kavo, box = self.start_without_a_server()
        text = "Error BASS initialization"
        self.assertEqual(box.name, "Error")
        # The text once: a reader reads the alert's label, and its description too.
        self.assertIn(text, [o.name for o in descendants(box) if role(o) == "label"])
        self.assertNotIn(text, box.description, "the text would be read twice")
        # Closed as a user does, so that the program goes on and can be stopped.
        ok = [o for o in descendants(box) if role(o) == "push button" and o.name == "OK"][0]
        ok.queryAction().doAction(0)
        kavo.window()

    def test_sigterm_while_the_start_error_shows_ends_the_program(self):
        # A logout or a service stop while nobody is there to press OK.
        kavo, _ = self.start_without_a_server()
        kavo.process.send_signal(signal.SIGTERM)
        try:
            kavo.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.fail("KAVO still runs 20 s after SIGTERM while its error box shows")
        self.assertEqual(kavo.process.returncode, 0)
        with open(os.path.join(kavo.folder.name, "KAVO.ini"), newline="") as f:
            self.assertEqual(f.read(), "0;1;0;0\r\n", "the close saved the settings")


def child_processes():
    """The processes this test started that have not been reaped."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        # The parent's id is the second field after the command name in brackets.
        if int(stat.rsplit(")", 1)[1].split()[1]) == os.getpid():
            found.append(int(entry))
    return found


class StartFailure(unittest.TestCase):
    """A set-up that fails because KAVO never shows on the bus (here: it cannot reach
    the session bus) ends the KAVO it started, as stop() would have."""

    def test_a_program_that_never_appears_is_ended(self):
        before = child_processes()
        with self.assertRaises(AssertionError) as failure:
            Kavo(KAVO, pulse_server=os.environ.get("PULSE_SERVER"), appear_within=3,
                 environment={"DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent/bus"})
        self.assertIn("KAVO appears on the accessibility bus", str(failure.exception))
        self.assertEqual(child_processes(), before, "a KAVO the set-up started still runs")


class Screens(unittest.TestCase):
    """What is seen stays as it was: the window at start and after a mouse pick has
    the same pixels as the pictures in reference/, taken before screen readers could
    read it."""

    def test_same_pixels_at_start_and_after_a_pick(self):
        with tempfile.TemporaryDirectory(prefix="kavo-shots-") as shots:
            window_shots.take(KAVO, shots)
            for picture in ("start.png", "picked.png"):
                with self.subTest(picture=picture):
                    reference = os.path.join(HERE, "reference", picture)
                    result = subprocess.run(
                        ["compare", "-metric", "AE", reference, os.path.join(shots, picture),
                         "null:"], capture_output=True, text=True, timeout=60)
                    self.assertEqual(result.stderr.strip(), "0", "pixels that differ")


def main():
    global KAVO
    KAVO = sys.argv.pop(1)
    unittest.main(verbosity=2)


if __name__ == "__main__":
    main()
