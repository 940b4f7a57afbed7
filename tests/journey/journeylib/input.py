"""Real X input, as a teacher's mouse and keyboard give it (XTest, xdotool)."""

from .processes import run, search_windows


class Input:
    def __init__(self, session):
        self.env = session.env
        self._mapped = {}
        self._at = None  # where this journey last put the pointer

    def _xdotool(self, *args):
        return run(["xdotool"] + [str(a) for a in args], self.env)

    def move(self, x, y):
        """Moves the pointer and waits until X has it there. Only the
        journey moves the pointer on its display; xdotool's --sync waits for
        the pointer to leave where it is, so to the same place it would wait
        about 15 s for nothing."""
        at = (int(x), int(y))
        if at == self._at:
            return
        self._xdotool("mousemove", "--sync", at[0], at[1])
        self._at = at

    def click(self, x, y, button=1, repeat=1):
        self.move(x, y)
        self._xdotool("click", "--repeat", repeat, button)

    def click_node(self, node, button=1):
        x, y = node.centre
        self.click(x, y, button)

    def wheel(self, x, y, up):
        """One notch of the mouse wheel over (x, y)."""
        self.move(x, y)
        self._xdotool("click", 4 if up else 5)

    def drag(self, points, button=1, step=6, pause=0.01, keys=()):
        """Presses at the first point, moves through the others in small steps
        (as a hand does, a short pause between them), releases at the last.
        Keys given are pressed at the last point before the release. One
        xdotool runs the whole gesture."""
        x0, y0 = points[0]
        self.move(x0, y0)
        chain = ["mousedown", button]
        for (xa, ya), (xb, yb) in zip(points, points[1:]):
            n = max(1, int(max(abs(xb - xa), abs(yb - ya)) / step))
            for i in range(1, n + 1):
                chain += ["mousemove", int(xa + (xb - xa) * i / n), int(ya + (yb - ya) * i / n), "sleep", pause]
        # the last step ends on the last point
        if keys:
            chain += ["key"] + list(keys)
        chain += ["mouseup", button]
        self._xdotool(*chain)
        self._at = (int(points[-1][0]), int(points[-1][1]))

    def type(self, text, delay=40):
        """Types the text key by key with a short delay (ms), as by hand."""
        self._map_characters(text)
        self._xdotool("type", "--delay", delay, "--", text)

    def type_lines(self, lines, delay=40, last_enter=True):
        """Types each line key by key and presses Enter after it (not after
        the last one unless last_enter), the next key right after Enter as a
        quick hand types."""
        self._map_characters("".join(lines))
        for i, line in enumerate(lines):
            self._xdotool("type", "--delay", delay, "--", line)
            if last_enter or i < len(lines) - 1:
                self._xdotool("key", "Return")

    def _map_characters(self, text):
        # Characters that no key carries (Chinese, emoji) get spare key codes
        # of their own before typing starts. Left to xdotool, the key map
        # would change under every such key, and a program that reads the
        # map late would take one character for the next.
        wanted = sorted({c for c in text if ord(c) > 126} - set(self._mapped))
        if not wanted:
            return
        table = run(["xmodmap", "-pke"], self.env)
        free = []
        for line in table.splitlines():
            code, _, syms = line.partition("=")
            if line.startswith("keycode") and not syms.strip():
                free.append(int(code.split()[1]))
        free = [k for k in free if k not in self._mapped.values() and k > 8]
        if len(free) < len(wanted):
            raise AssertionError("no spare key codes for %r" % wanted)
        expressions = []
        for c, code in zip(wanted, free):
            self._mapped[c] = code
            keysym = "U%04X" % ord(c)
            expressions += ["-e", "keycode %d = %s %s" % (code, keysym, keysym)]
        run(["xmodmap"] + expressions, self.env)

    def key(self, *keys):
        self._xdotool("key", "--clearmodifiers", *keys)

    def keys_at_full_speed(self, key, times):
        """Presses a key that many times with no pause between the presses."""
        self._xdotool("key", "--clearmodifiers", "--delay", 0, "--repeat", times, key)

    def activate(self, name):
        """Gives the keyboard to the first mapped window of that title, as a
        click on its frame would, and waits until X has done it."""
        ids = search_windows("^%s$" % name, self.env)
        if not ids:
            raise AssertionError("no window %r to activate" % name)
        self._xdotool("windowactivate", "--sync", ids[0])

    def active_window(self):
        """(X window id, title) of the window that has the keyboard, or None."""
        wid = run(["xdotool", "getactivewindow"], self.env, check=False).strip()
        if not wid:
            return None
        return (wid, run(["xdotool", "getwindowname", wid], self.env, check=False).strip())

    def window_mapped(self, wid):
        """Whether the X window of that id is on show."""
        return wid in search_windows("", self.env)

    def window_geometry(self, name):
        """(x, y, width, height) of the first mapped window of that title, from X."""
        ids = search_windows("^%s$" % name, self.env)
        if not ids:
            return None
        geo = run(["xdotool", "getwindowgeometry", "--shell", ids[0]], self.env)
        values = dict(line.split("=", 1) for line in geo.split() if "=" in line)
        return (int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"]))
