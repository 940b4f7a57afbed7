"""The program as a screen reader sees it: the AT-SPI accessibility tree."""

import os
import re
import time

from .processes import JourneyError, wait_until

# Subtrees a journey never looks into: the browser engine's web documents
# (large, and their buttons are the page's own).
PRUNED_ROLES = {"document web", "document frame", "html container"}
# How push buttons and tool buttons show in the tree (a checkable one is a
# check box or a toggle button there).
BUTTON_ROLES = ("push button", "toggle button", "check box")
# how long a window the tree shows may stay unknown to X under its title
UNMAPPED_GRACE = 10

# controls a teacher reaches by Tab: a screen reader says them by their name
CONTROL_ROLES = ("radio button", "text", "entry", "password text", "table", "list", "list box", "tree",
                 "tree table", "combo box", "slider", "spin button", "page tab")


class Node:
    """A snapshot of one accessible: role, name, description, extents, states."""

    def __init__(self, acc):
        self.acc = acc
        self.role = acc.getRoleName()
        self.name = acc.name or ""
        try:
            self.description = acc.description or ""
        except Exception:
            self.description = ""
        try:
            states = acc.getState()
            self.showing = states.contains(Tree.pyatspi.STATE_SHOWING)
            self.visible = states.contains(Tree.pyatspi.STATE_VISIBLE)
            self.focused = states.contains(Tree.pyatspi.STATE_FOCUSED)
            self.checked = states.contains(Tree.pyatspi.STATE_CHECKED)
            self.enabled = states.contains(Tree.pyatspi.STATE_ENABLED)
            self.focusable = states.contains(Tree.pyatspi.STATE_FOCUSABLE)
        except Exception:
            self.showing = self.visible = self.focused = self.checked = self.enabled = self.focusable = False
        try:
            e = acc.queryComponent().getExtents(Tree.pyatspi.DESKTOP_COORDS)
            self.x, self.y, self.width, self.height = e.x, e.y, e.width, e.height
        except Exception:
            self.x = self.y = self.width = self.height = 0
        # where the program believes the node is; x and y are where it is
        self.rx, self.ry = self.x, self.y

    def shift(self, offset):
        self.x, self.y = self.rx + offset[0], self.ry + offset[1]
        self.offset = offset
        return self

    @property
    def centre(self):
        return (self.x + self.width // 2, self.y + self.height // 2)

    @property
    def rect(self):
        return (self.x, self.y, self.width, self.height)

    def text(self):
        """The text of an editable or text node (empty when it has none)."""
        try:
            t = self.acc.queryText()
            return t.getText(0, t.characterCount)
        except Exception:
            return ""

    def __repr__(self):
        return "<%s %r %dx%d+%d+%d%s>" % (self.role, self.name, self.width, self.height, self.x, self.y,
                                          "" if self.showing else " hidden")


class Tree:
    pyatspi = None

    def __init__(self, session):
        self.session = session
        # libatspi finds the session and the accessibility bus through these.
        for key in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "XDG_RUNTIME_DIR", "HOME"):
            os.environ[key] = session.env[key]
        if Tree.pyatspi is None:
            import pyatspi  # noqa: E402  (needs the buses above)
            Tree.pyatspi = pyatspi
        self._dumps = 0
        self._offsets = {}
        Tree.pyatspi.setTimeout(5000, 60000)

    def window_offset(self, acc, refresh=False):
        """How far a top-level window really is from where the program
        believes it is. A frameless window that the window manager placed
        may report extents from the screen's corner; X knows better."""
        try:
            name = acc.name or ""
        except Exception:
            return (0, 0)
        if not name:
            return (0, 0)
        if refresh or name not in self._offsets:
            from .processes import run, search_windows
            offset = (0, 0)
            ids = search_windows("^%s$" % name, self.session.env)
            if ids:
                geo = run(["xdotool", "getwindowgeometry", "--shell", ids[0]], self.session.env, check=False)
                values = dict(line.split("=", 1) for line in geo.split() if "=" in line)
                if "X" in values:
                    node = Node(acc)
                    offset = (int(values["X"]) - node.rx, int(values["Y"]) - node.ry)
            self._offsets[name] = offset
        return self._offsets[name]

    def top_window(self, acc):
        """The top-level window (child of the application) holding acc."""
        while acc is not None:
            try:
                parent = acc.parent
            except Exception:
                return None
            if parent is None:
                return None
            try:
                if parent.getRoleName() == "application":
                    return acc
            except Exception:
                return None
            acc = parent
        return None

    def application(self, timeout=120):
        """The program's accessible application, once it is on the bus."""
        def find():
            desktop = self.pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                try:
                    app = desktop.getChildAtIndex(i)
                    if app is not None and app.name == "pavik":
                        return app
                except Exception:
                    continue
            return None
        return wait_until(find, timeout, "the program in the accessibility tree", interval=0.3)

    def walk(self, root, showing_only=True, into_web=False):
        """Every node under root (breadth first), skipping web documents and,
        when showing_only, everything that is not on screen; the rows of a
        showing table are all walked (those scrolled out of view included),
        so that a journey can scroll to them."""
        try:
            root_is_app = root.getRoleName() == "application"
        except Exception:
            return
        top = None if root_is_app else self.top_window(root)
        root_offset = self.window_offset(top) if top is not None else (0, 0)
        queue = [(root, False, root_offset)]
        while queue:
            acc, in_showing_table, offset = queue.pop(0)
            try:
                node = Node(acc)
            except Exception:
                continue
            if root_is_app and acc is not root and offset is None:
                offset = self.window_offset(acc)
            node.shift(offset or (0, 0))
            if acc is not root:
                if showing_only and not node.showing and not (in_showing_table
                                                              and node.role in ("table cell", "table row")):
                    continue
                yield node
            if node.role in PRUNED_ROLES and not into_web:
                continue
            table = node.role in ("table", "tree table", "list", "table row") and (
                node.showing or acc is root or in_showing_table)
            for child in Tree.children(acc):
                queue.append((child, table, None if root_is_app and acc is root else offset))

    @staticmethod
    def children(acc):
        """The children of a node that answer (at most 5000)."""
        try:
            count = acc.childCount
        except Exception:
            return
        for i in range(min(count, 5000)):
            try:
                child = acc.getChildAtIndex(i)
            except Exception:
                continue
            if child is not None:
                yield child

    def windows(self):
        app = self.application()
        out = []
        for i in range(app.childCount):
            try:
                acc = app.getChildAtIndex(i)
                out.append(Node(acc).shift(self.window_offset(acc)))
            except Exception:
                pass
        return out

    def window(self, name, timeout=60, showing=True):
        """The top-level window (frame or dialog) of that title; a showing
        one once the window manager has put it on the screen too. The tree
        holds a window from the moment the program shows it, and a click
        meant for it before it is mapped lands on the desktop behind. A
        window X knows under no such title is taken after a few seconds."""
        from .processes import search_windows
        seen_at = []

        def find():
            self._offsets.pop(name, None)
            for w in self.windows():
                if w.name != name or not (w.showing or not showing):
                    continue
                if not showing or search_windows("^%s$" % re.escape(name), self.session.env):
                    return w
                if not seen_at:
                    seen_at.append(time.time())
                if time.time() - seen_at[0] > UNMAPPED_GRACE:
                    return w
            return None
        return wait_until(find, timeout, "the window %r" % name, interval=0.3)

    def find(self, root, role=None, name=None, where=None, timeout=60, what=None, into_web=False):
        """The first showing node under root that matches, waiting for it;
        into_web looks into the pages of the browser views as well."""
        root_acc = root.acc if isinstance(root, Node) else root

        def look():
            for node in self.walk(root_acc, into_web=into_web):
                if role is not None and node.role != role:
                    continue
                if name is not None and node.name != name:
                    continue
                if where is not None and not where(node):
                    continue
                return node
            return None
        return wait_until(look, timeout, what or "%s %r" % (role or "node", name), interval=0.3)

    def find_all(self, root, role=None, name=None, where=None):
        root_acc = root.acc if isinstance(root, Node) else root
        return [n for n in self.walk(root_acc)
                if (role is None or n.role == role) and (name is None or n.name == name)
                and (where is None or where(n))]

    def find_all_web(self, root, role=None, name=None):
        root_acc = root.acc if isinstance(root, Node) else root
        return [n for n in self.walk(root_acc, into_web=True)
                if (role is None or n.role == role) and (name is None or n.name == name)]

    def documents(self, root):
        """Every web document under root that a screen reader reaches, hidden
        or not, each with whether a node above it is hidden (a page put
        aside): [(node, put_aside)]. Tables and lists, which hold no pages,
        are not looked into."""
        root_acc = root.acc if isinstance(root, Node) else root
        found = []
        stack = [(root_acc, False)]
        while stack:
            acc, aside = stack.pop()
            try:
                role = acc.getRoleName()
                if role in PRUNED_ROLES:
                    found.append((Node(acc), aside))
                    continue
                if role in ("table", "tree table", "list"):
                    continue
                showing = acc.getState().contains(Tree.pyatspi.STATE_SHOWING)
            except Exception:
                continue
            stack.extend((child, aside or not showing) for child in Tree.children(acc))
        return found

    def describe(self, acc, depth=3, levels_up=4):
        """A few lines on a node for a failure message: its ancestors and
        everything under it, showing or not."""
        lines = []
        up = acc
        for i in range(levels_up):
            try:
                up = up.parent
            except Exception:
                break
            if up is None:
                break
            try:
                lines.append("  up %d: %r" % (i + 1, Node(up)))
            except Exception as e:
                lines.append("  up %d: (%s)" % (i + 1, e))

        def rec(a, d):
            try:
                node = Node(a)
                lines.append("  %s%r" % ("  " * d, node))
                count = a.childCount
            except Exception as e:
                lines.append("  %s(%s)" % ("  " * d, e))
                return
            if d < depth:
                for i in range(min(count, 50)):
                    try:
                        child = a.getChildAtIndex(i)
                    except Exception as e:
                        lines.append("  %s(child %d: %s)" % ("  " * (d + 1), i, e))
                        continue
                    if child is not None:
                        rec(child, d + 1)
        rec(acc, 0)
        return "\n".join(lines)

    def gone(self, root, role=None, name=None, timeout=60, what=None):
        """Waits until no showing node under root matches."""
        root_acc = root.acc if isinstance(root, Node) else root
        wait_until(lambda: not any((role is None or n.role == role) and (name is None or n.name == name)
                                   for n in self.walk(root_acc)),
                   timeout, what or "%s %r to go" % (role or "node", name), interval=0.3)

    def focused(self, root):
        root_acc = root.acc if isinstance(root, Node) else root
        for node in self.walk(root_acc):
            if node.focused:
                return node
        return None

    def dump(self, label):
        """Writes the showing tree into the journey's folder (for a person)."""
        self._dumps += 1
        path = os.path.join(self.session.out_dir, "tree-%02d-%s.txt" % (self._dumps, label))
        try:
            app = self.application(timeout=5)
        except JourneyError:
            return None
        with open(path, "w", encoding="utf-8") as f:
            def rec(acc, depth):
                try:
                    node = Node(acc)
                except Exception:
                    return
                f.write("%s%r desc=%r\n" % ("  " * depth, node, node.description))
                if node.role in PRUNED_ROLES:
                    return
                try:
                    count = min(acc.childCount, 2000)
                except Exception:
                    return
                for i in range(count):
                    try:
                        child = acc.getChildAtIndex(i)
                    except Exception:
                        continue
                    if child is not None:
                        rec(child, depth + 1)
            rec(app, 0)
        return path

    def dump_web(self, label, root):
        """Writes the showing nodes under root, the pages' included, into the
        journey's folder (for a person)."""
        self._dumps += 1
        path = os.path.join(self.session.out_dir, "tree-%02d-%s.txt" % (self._dumps, label))
        root_acc = root.acc if isinstance(root, Node) else root
        with open(path, "w", encoding="utf-8") as f:
            for node in self.walk(root_acc, into_web=True):
                f.write("%r desc=%r\n" % (node, node.description))
        return path

    def top_level(self, name):
        """The accessible of the showing top-level window of that title, asking
        each window only its name and states (None when there is none)."""
        app = self.application(timeout=30)
        for i in range(app.childCount):
            try:
                acc = app.getChildAtIndex(i)
                if acc is not None and acc.name == name and acc.getState().contains(Tree.pyatspi.STATE_SHOWING):
                    return acc
            except Exception:
                continue
        return None

    @staticmethod
    def names_under(acc, limit=300):
        """(accessible, role, name) of every node under acc, showing or not,
        each asked its role and name alone (few questions to a busy program)."""
        out = []
        queue = [acc]
        while queue and len(out) < limit:
            parent = queue.pop(0)
            try:
                count = parent.childCount
            except Exception:
                continue
            for i in range(count):
                try:
                    child = parent.getChildAtIndex(i)
                    if child is None:
                        continue
                    out.append((child, child.getRoleName(), child.name or ""))
                except Exception:
                    continue
                queue.append(child)
        return out

    @staticmethod
    def again(node):
        """The same node asked afresh (its states and extents now), or None
        when it is gone. One node is asked, however busy the program."""
        try:
            return Node(node.acc).shift(getattr(node, "offset", (0, 0)))
        except Exception:
            return None

    @staticmethod
    def clipped_by(node):
        """The first ancestor that cuts part of the node off (None when the
        whole node is on show inside every ancestor)."""
        acc = node.acc
        while True:
            try:
                acc = acc.parent
            except Exception:
                return None
            if acc is None:
                return None
            try:
                parent = Node(acc)
            except Exception:
                return None
            if parent.role == "application":
                return None
            if parent.width <= 0 or parent.height <= 0:
                continue
            if (node.rx < parent.rx or node.ry < parent.ry or node.rx + node.width > parent.rx + parent.width
                    or node.ry + node.height > parent.ry + parent.height):
                return parent.shift(getattr(node, "offset", (0, 0)))

    @staticmethod
    def visible_rect(node):
        """The part of the node inside every ancestor, (x, y, w, h); w or h is
        0 when nothing of it is on show."""
        x0, y0, x1, y1 = node.rx, node.ry, node.rx + node.width, node.ry + node.height
        acc = node.acc
        while True:
            try:
                acc = acc.parent
                parent = Node(acc) if acc is not None else None
            except Exception:
                parent = None
            if parent is None or parent.role == "application":
                break
            if parent.width <= 0 or parent.height <= 0:
                continue
            x0, y0 = max(x0, parent.rx), max(y0, parent.ry)
            x1, y1 = min(x1, parent.rx + parent.width), min(y1, parent.ry + parent.height)
        dx, dy = getattr(node, "offset", (0, 0))
        return (x0 + dx, y0 + dy, max(0, x1 - x0), max(0, y1 - y0))

    @staticmethod
    def buttons_without_name(nodes):
        """Showing buttons, and showing controls that take the keyboard, whose
        accessible name is empty."""
        return [n for n in nodes if n.showing and not n.name.strip()
                and (n.role in BUTTON_ROLES or (n.role in CONTROL_ROLES and n.focusable))]
