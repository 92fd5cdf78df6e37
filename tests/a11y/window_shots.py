"""Screenshots of the window on the virtual display: at start, and after a device
and an input were picked with the mouse.

    window_shots.py KAVO_BINARY OUTDIR   writes OUTDIR/start.png, OUTDIR/picked.png

Needs the session of scripts/a11y-session and the private audio server, as the
accessibility tests do; the clicks are aimed with the controls' places on the bus.
"""

import os
import subprocess
import sys

import pyatspi

from kavo_bus import Kavo, Deadline, wait_until

# The window opens at the display's upper left corner; no window manager frames it.
AREA = "440x170+0+0"


def grab(env, path):
    subprocess.run(["import", "-window", "root", "-crop", AREA, "+repage", path], env=env,
                   check=True, timeout=30)


def grab_settled(env, path, differs_from=None, seconds=20):
    """Grabs until two grabs in a row are the same (and differ from `differs_from`)."""
    deadline = Deadline(seconds)
    previous = None
    while True:
        grab(env, path)
        with open(path, "rb") as f:
            pixels = f.read()
        if pixels == previous and pixels != differs_from:
            return pixels
        if deadline.passed():
            raise AssertionError(f"the window did not settle for {path}")
        previous = pixels


def centre(obj, right_inset=None):
    e = obj.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    x = e.x + e.width - right_inset if right_inset else e.x + e.width // 2
    return x, e.y + e.height // 2


def pick_with_mouse(kavo, box, item_name=None):
    """Opens the list by its arrow button and clicks the item (the first without a name)."""
    kavo.click(*centre(box, right_inset=8))

    def shown_item():
        for item in pyatspi.findAllDescendants(box, lambda o: o.getRoleName() == "list item"):
            if item.getState().contains(pyatspi.STATE_SHOWING) and \
                    (item_name is None or item.name == item_name):
                e = item.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                if e.width > 0 and e.height > 0:
                    return item
        return None
    item = wait_until(shown_item, 10, "the list's items are shown")
    kavo.click(*centre(item))


def take(binary, outdir):
    os.makedirs(outdir, exist_ok=True)
    kavo = Kavo(binary, settings="3;6;1;0\r\n", pulse_server=os.environ["PULSE_SERVER"])
    try:
        kavo.window()
        start = grab_settled(kavo.env, os.path.join(outdir, "start.png"))
        device_list = kavo.find("combo box", "Select device")
        input_list = kavo.find("combo box", "Select input")
        pick_with_mouse(kavo, device_list, "Monitor of kavo_in")
        wait_until(lambda: input_list.getState().contains(pyatspi.STATE_ENABLED), 10,
                   "the inputs are listed")
        pick_with_mouse(kavo, input_list)
        panel = [o for o in pyatspi.findAllDescendants(kavo.app, lambda o: o.getRoleName() in
                                                       ("panel", "filler"))
                 if any(c is not None and c.name == "Select the input" for c in o)][0]
        wait_until(lambda: not panel.getState().contains(pyatspi.STATE_SHOWING), 10,
                   "the recording panel closes")
        grab_settled(kavo.env, os.path.join(outdir, "picked.png"), differs_from=start)
    finally:
        kavo.stop()


if __name__ == "__main__":
    take(sys.argv[1], sys.argv[2])
