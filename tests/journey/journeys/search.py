"""Search by keyboard: type a student's name into the main window's search
field; the popup lists the hit. Esc closes the popup and keeps the text;
typing opens it again; Down goes down the popup as it is shown (the parent's
微信 hit above the student's) and Enter on the student opens the student's
page (学员编号 200101). Typed ahead: while the school holds the search,
the word, Down, Down and Enter go in at once; once the hits are in they act
and the page of 200102 opens; the popup opening on the first character
takes none of the keys typed after it. A student whose name and number
together are longer than the hit's row: the row shows the start of the name,
"…" and the number, within the popup; a screen reader hears the whole."""

from journeylib.processes import wait_until

STUDENT = "张子涵"
HIT = "张子涵(200101) 初二（3）班 数学提高班"
CONTACT = "张子涵妈妈 初二3班 张子涵家长"
SEARCH = "/api/crm/counselor/searchstudent"
LONG = "阿卜杜热合曼·艾买提江·买买提"
LONG_HIT = LONG + "(2026010001) 高二 化学培优班"
UNREADABLE = "古丽娜尔"
UNREADABLE_HIT = UNREADABLE + " 高二 化学培优班"
AHEAD = "刘一诺"
AHEAD_HIT = AHEAD + "(200102) 初三 物理冲刺班"
NO_PAGE = "学员编号有误，无法打开学员页面"


def run(t):
    t.sign_in()
    fields = wait_until(lambda: [n for n in t.tree.find_all(t.main, where=lambda n: n.role in ("text", "entry"))
                                 if n.showing], 60, "a text field in the main window", interval=0.5)
    # the search field sits in the title bar, above everything else
    field = min(fields, key=lambda n: n.y)
    t.click(field)
    seq = t.school.seq()
    # at full speed: the popup, shown for the first time on the first
    # character, takes none of the others
    t.input.type(STUDENT, delay=0)
    t.school.wait_request(SEARCH, after=seq, timeout=60, what="the search at the school")
    app = t.tree.application()
    t.tree.find(app, name=HIT, timeout=60, what="the hit %s in the search popup" % HIT)
    t.check(field.text() == STUDENT, "typed at full speed, the search field holds %r" % field.text())
    t.shot("search-hit")

    # Esc: the popup goes, the text stays.
    t.input.key("Escape")
    t.tree.gone(app, name=HIT, timeout=30, what="the search popup to close")
    t.check(field.text() == STUDENT, "Esc changed the search text to %r" % field.text())

    # Typing opens it again; Down highlights the hit, Enter opens its page.
    seq = t.school.seq()
    t.input.key("BackSpace")
    t.input.type(STUDENT[-1])
    t.school.wait_request(SEARCH, after=seq, timeout=60, what="the search at the school again")
    hit = t.tree.find(app, name=HIT, timeout=60, what="the hit %s in the search popup again" % HIT)
    contact = t.tree.find(app, name=CONTACT, timeout=60, what="the hit %s in the search popup" % CONTACT)
    more = [n for n in t.tree.find_all(app, name="查看更多") if n.showing]
    t.check(not more, "查看更多 shown for one hit a section: %r" % more)
    t.check(contact.y < hit.y, "the 微信 hit %r is not above the student's %r" % (contact, hit))
    # the first Down reaches the hit on top, the second the student below it
    t.open_search_hit(HIT, "200101")
    t.shot("student-page")

    # Typed ahead of the hits: the keys wait for the hits of the word and
    # act on them, not on nothing and not on the hits of an older word.
    t.click(field)
    t.input.key("ctrl+a")
    t.school.post("/__demo/trouble", {"path": SEARCH, "mode": "hold"})
    seq = t.school.seq()
    t.input.type(AHEAD, delay=0)
    t.input.key("Down")
    t.input.key("Down")
    t.input.key("Return")
    t.school.wait_request(SEARCH, after=seq, timeout=60, what="the search for %s held at the school" % AHEAD)
    t.shot("search-typed-ahead")
    # the popup opening on the first character takes none of the others
    t.check(field.text() == AHEAD, "typed at full speed, the search field holds %r" % field.text())
    t.tree.find(t.main, into_web=True, timeout=10, where=lambda n: "200101" in n.name,
                what="the page of 200101 still on show while the search is held")
    t.school.post("/__demo/trouble", {"path": SEARCH, "mode": ""})
    t.tree.find(t.main, into_web=True, timeout=90, where=lambda n: "200102" in n.name,
                what="the page of 200102 opened by the keys typed ahead")
    t.tree.gone(app, name=AHEAD_HIT, timeout=30, what="the search popup to close after the keys typed ahead")

    # The long name and number: the row stays within the popup, and the
    # text a screen reader reads is the whole, not the line cut with "…".
    t.click(field)
    t.input.key("ctrl+a")
    seq = t.school.seq()
    t.input.type(LONG[:6])
    t.school.wait_request(SEARCH, after=seq, timeout=60, what="the search for %s at the school" % LONG[:6])
    row = t.tree.find(app, name=LONG_HIT, timeout=60, what="the hit %s in the search popup" % LONG_HIT)
    t.check_on_show(row, "long-hit")
    whole = LONG + "(2026010001)\n班级ID: 3306\n班级: 高二 化学培优班"
    text = t.tree.find(row, role="label", timeout=30, what="the text of the hit %s" % LONG_HIT)
    t.check(text.name == whole, "a screen reader hears %r for the hit %s" % (text.name, LONG_HIT))
    t.shot("search-long-hit")
    t.input.key("Escape")
    t.tree.gone(app, name=LONG_HIT, timeout=30, what="the search popup to close")

    # A student whose number the school sent past what it can be: the row
    # shows no number, and Enter on it opens no page and says why.
    t.click(field)
    t.input.key("ctrl+a")
    seq = t.school.seq()
    t.input.type(UNREADABLE)
    t.school.wait_request(SEARCH, after=seq, timeout=60, what="the search for %s at the school" % UNREADABLE)
    t.tree.find(app, name=UNREADABLE_HIT, timeout=60, what="the hit %s in the search popup" % UNREADABLE_HIT)
    t.input.key("Down")
    t.input.key("Return")
    t.tree.find(app, name=NO_PAGE, timeout=30, what="the word %s" % NO_PAGE)
    t.shot("search-unreadable-number")
    # the student page on show is still the one opened before
    t.tree.find(t.main, into_web=True, timeout=10, where=lambda n: "200102" in n.name,
                what="the page of 200102 still on show")
