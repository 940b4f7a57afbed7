"""Real X input, as a teacher's mouse and keyboard give it (XTest, xdotool)."""

from .processes import run


class Input:
    def __init__(self, session):
        self.env = session.env
        self._primed = False

    def _xdotool(self, *args):
        return run(["xdotool"] + [str(a) for a in args], self.env)

    def move(self, x, y):
        self._xdotool("mousemove", "--sync", int(x), int(y))

    def click(self, x, y, button=1, repeat=1):
        self.move(x, y)
        self._xdotool("click", "--repeat", repeat, button)

    def click_node(self, node, button=1):
        x, y = node.centre
        self.click(x, y, button)

    def double_click(self, x, y):
        self.click(x, y, repeat=2)

    def drag(self, points, button=1, step=6):
        """Presses at the first point, moves through the others in small steps
        (as a hand does), releases at the last."""
        x0, y0 = points[0]
        self.move(x0, y0)
        self._xdotool("mousedown", button)
        for (xa, ya), (xb, yb) in zip(points, points[1:]):
            n = max(1, int(max(abs(xb - xa), abs(yb - ya)) / step))
            for i in range(1, n + 1):
                self._xdotool("mousemove", int(xa + (xb - xa) * i / n), int(ya + (yb - ya) * i / n))
        xl, yl = points[-1]
        self._xdotool("mousemove", "--sync", int(xl), int(yl))
        self._xdotool("mouseup", button)

    def type(self, text):
        # A short delay per key, as typing by hand; xdotool maps characters
        # that no key carries (Chinese, emoji) to a spare key code.
        if not self._primed and any(ord(c) > 127 for c in text):
            self._prime_keymap()
        self._xdotool("type", "--delay", 40, "--", text)

    def _prime_keymap(self):
        # The first change of the key map reaches a program after the key
        # that needed it: change it once where no program listens (a key
        # sent to the root window), so that the teacher's first character
        # is not lost.
        root = run(["xwininfo", "-root"], self.env).split("Window id:")[1].split()[0]
        run(["xdotool", "key", "--window", root, "U2014"], self.env, check=False)
        self._primed = True

    def key(self, *keys):
        self._xdotool("key", "--clearmodifiers", *keys)

    def window_geometry(self, name):
        """(x, y, width, height) of the first mapped window of that title, from X."""
        out = run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % name], self.env, check=False)
        ids = out.split()
        if not ids:
            return None
        geo = run(["xdotool", "getwindowgeometry", "--shell", ids[0]], self.env)
        values = dict(line.split("=", 1) for line in geo.split() if "=" in line)
        return (int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"]))
