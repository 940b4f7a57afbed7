"""Style pickers: 线型, 填充 and 线宽 of the answer panel's editor, each opened
by a click, have the keyboard: Down moves to the next option, Escape closes
the picker keeping the style (the option shown at the next opening is the
one it had) and nothing else; the panel does not ask to close. Opened by
the keyboard (Tab to it, Space), Down and Enter choose the next option."""

from journeylib.processes import wait_until
from journeylib.tree import Tree

STUDENT_5001 = "徐若曦"
PANEL = "答疑面板"
PICKERS = ("线型", "填充", "线宽")


def open_picker(t, panel, opener, how):
    """The opened picker: the control with the keyboard, over the canvas,
    named after its highlighted option."""
    how()
    def under_opener(n):
        # the picker opens right below its button
        return n is not None and n.name != opener.name and opener.y + opener.height - 5 <= n.y <= opener.y + 60 \
            and abs(n.x - opener.x) < 100
    picker = wait_until(lambda: (lambda n: n if under_opener(n) else None)(t.tree.focused(panel)), 15,
                        "the picker of %s with the keyboard" % opener.name, interval=0.2)
    t.check(picker.showing, "the picker of %s does not show" % opener.name)
    return picker


def only_the_panel_asks_nothing(t, what):
    active = t.input.active_window()
    t.check(active is not None and active[1] == PANEL,
            "after %s the keyboard is in %r, not the panel (a question asked?)" % (what, active))


def run(t):
    t.sign_in()
    t.open_question_desk()
    t.select_question(5001, STUDENT_5001)
    wait_until(lambda: t.chat_rows(), 60, "the chat of 5001", interval=0.5)
    panel = t.open_answer_panel()

    for name in PICKERS:
        opener = t.button(panel, name)
        picker = open_picker(t, panel, opener, lambda: t.click(opener))
        first = picker.name
        t.input.key("Down")
        wait_until(lambda: Tree.again(picker).name != first, 15,
                   "Down to move in the picker of %s (it says %r)" % (name, first), interval=0.2)
        t.shot("picker-down-" + name)
        t.input.key("Escape")
        wait_until(lambda: not Tree.again(picker).showing, 15, "the picker of %s to close on Escape" % name,
                   interval=0.2)
        t.shot("picker-escape-" + name)
        only_the_panel_asks_nothing(t, "Escape in the picker of %s" % name)
        t.check(t.input.window_geometry(PANEL) is not None, "the panel went on Escape in the picker of %s" % name)
        again = open_picker(t, panel, opener, lambda: t.click(opener))
        t.check(again.name == first, "Escape did not keep the %s: the picker shows %r, had %r"
                % (name, again.name, first))
        t.input.key("Escape")
        wait_until(lambda: not Tree.again(again).showing, 15, "the picker of %s to close" % name, interval=0.2)
        only_the_panel_asks_nothing(t, "the second Escape in the picker of %s" % name)

    # by the keyboard alone: the keyboard on 线宽, Space, Down, Enter
    opener = t.button(panel, "线宽")
    t.input.activate(PANEL)
    for _ in range(60):
        t.input.key("Tab")
        node = wait_until(lambda: t.tree.focused(panel), 15, "the control with the keyboard", interval=0.2)
        if node.name == opener.name:
            break
    else:
        t.fail("Tab does not reach 线宽")
    picker = open_picker(t, panel, opener, lambda: t.input.key("space"))
    first = picker.name
    t.input.key("Down", "Return")
    wait_until(lambda: not Tree.again(picker).showing, 15, "the picker of 线宽 to close on Enter", interval=0.2)
    focused = wait_until(lambda: t.tree.focused(panel), 15, "the control with the keyboard", interval=0.2)
    t.check(focused.name == opener.name, "after Enter the keyboard is on %r, not 线宽" % focused.name)
    again = open_picker(t, panel, opener, lambda: t.input.key("space"))
    t.check(again.name != first, "Down and Enter did not choose another 线宽: %r" % again.name)
    t.input.key("Escape")
    only_the_panel_asks_nothing(t, "Escape in the picker of 线宽 opened by Space")
