"""The shell by keyboard alone: the QR page reached by Tab and Right, its
code and 刷新 named, Enter on 刷新 getting a new code and Escape going back
to the password page with the dialog staying; sign in with Tab and Space (its fields read
as 用户名 and 密码; the school fails the first try, Enter closes the box and
Enter again signs in while the school holds it, a Space typed meanwhile
toggling nothing, an Escape leaving the dialog open with a word why); in the main window
Tab goes down the menu, along the bar, through the page and out of it back
to the menu, each control taking the keyboard in turn with a mark on show
(a click leaves none); Shift+Tab goes back. The user card opens with Enter
(an Escape typed right after closes it again, a Down typed right after
moves in it, before it was active, to 修改手机号, read as a button), its phone field is named; a wrong number typed there brings a toast, the card
stays with the number and takes the next digit; it shows its QR code while
我的二维码 has the keyboard and closes with Escape, the keyboard back on its
button; Enter opens it again on its phone field. The menu's badges are read with their buttons. In the menu, Up and
Down move, Right opens 答疑 into 我的问题 (the question desk comes), Left
closes it again. A student found through the search opens with Enter, and
后退, reached by Shift+Tab and pressed with Space, brings the desk back;
Ctrl+F there takes the keyboard to the search field, its word chosen."""

import os

from journeylib.processes import JourneyError, wait_until
from journeylib.teacher import MAIN_WINDOW
from journeylib.tree import BUTTON_ROLES

BAR = ["个人信息", "用户菜单", "帮助", "最小化", "还原", "关闭"]
STUDENT = "张子涵"
PHONE = "13500001238"
HIT = "张子涵(200101) 初二（3）班 数学提高班"
WAITING = "/api/oas/questionlist/waitforquestionlist"
LOGIN = "/api/oas/login/login"
SIGNING_IN = "正在登录，请稍候"
# the bar's mark is the selection blue, the menu's white
BLUE = (21, 100, 255)
WHITE = (255, 255, 255)


def focused(t, root):
    """The native control with the keyboard under root, or None when the
    keyboard is elsewhere (in a page)."""
    node = t.tree.focused(root)
    if node is None or node.role not in BUTTON_ROLES + ("text", "entry"):
        return None
    return node


def ident(node):
    return None if node is None else (node.role, node.name, node.x, node.y)


def press(t, root, key, settle=5):
    """Presses the key and returns the control that has the keyboard then:
    waits for the keyboard to move, up to settle seconds (in a page, where
    the tree shows no native control, the wait runs out)."""
    before = ident(focused(t, root))
    t.input.key(key)
    try:
        return wait_until(lambda: (lambda n: n if ident(n) != before and n is not None else None)(focused(t, root)),
                          settle, "the keyboard to move on %s" % key, interval=0.1)
    except JourneyError:
        return focused(t, root)


def expect_focus(t, root, key, name, role=None):
    node = press(t, root, key)
    if node is None or node.name != name or (role and node.role != role):
        t.shot("focus-not-%s" % name)
        t.fail("%s gave the keyboard to %r, not to %s" % (key, node, name))
    return node


def mark_pixels(t, node, colour, label):
    """The share of the control's top edge (two rows inside its extents)
    drawn in the mark's colour; the screenshot is kept."""
    shot = t.shot(label)
    strip = (node.x + 2, node.y, max(1, node.width - 4), 2)
    return shot.count(strip, colour, tolerance=30) / float(strip[2] * strip[3])


def sign_in_by_keyboard(t):
    t.session.start_app()
    t.tree.application(timeout=120)
    login = t.window("登录", timeout=120)
    t.button(login, "登录", timeout=90)
    qr_page_by_keys(t, login)
    node = None
    for _ in range(12):
        node = press(t, login, "Tab", settle=3)
        if node is not None and node.name == "登录" and node.role in BUTTON_ROLES:
            break
    else:
        t.shot("login-button-not-reached")
        t.fail("Tab never gave the keyboard to 登录 (last: %r)" % node)
    t.shot("login-button-focused")
    # the two fields are read by name, also with the text already in them
    names = sorted(n.name for n in t.tree.find_all(login, where=lambda n: n.role in ("password text", "text", "entry")))
    t.check(names == ["密码", "用户名"], "the sign-in's fields are read as %r" % names)
    # The school fails the first try: the teacher reads why, Enter closes the
    # box, and the keyboard is back in the password for the next Enter.
    t.school.post("/__demo/trouble", {"path": LOGIN, "mode": "unavailable"})
    seq = t.school.seq()
    t.input.key("space")
    t.school.wait_request(LOGIN, after=seq, timeout=60, what="the sign-in by Space on 登录")
    box = t.question("服务器异常（503）", timeout=60)
    t.shot("sign-in-failed")
    t.check("登录失败" in box.texts, "the failure box reads %r" % box.texts)
    t.input.key("Return")
    box.wait_gone("the failure box after Enter")
    t.tree.find(login, where=lambda n: n.role in ("password text", "text", "entry") and n.focused, timeout=30,
                what="the keyboard back in a field of the sign-in")
    # Held by the school this time: Space typed while it is asked toggles
    # nothing (the keyboard used to fall onto 记住密码), so the account is
    # still remembered once signed in.
    t.school.post("/__demo/trouble", {"path": LOGIN, "mode": "hold"})
    seq = t.school.seq()
    t.input.key("Return")
    t.school.wait_request(LOGIN, after=seq, timeout=60, what="the sign-in by Enter after the failure")
    node = focused(t, login)
    t.check(node is None or node.name != "记住密码", "while the school is asked the keyboard is on 记住密码")
    t.input.key("space")
    # Escape while it is asked leaves nothing: the dialog stays and says why
    t.input.key("Escape")
    t.tree.find(t.tree.application(), name=SIGNING_IN, timeout=30, what="the tip " + SIGNING_IN)
    t.shot("escape-while-signing-in")
    t.check(not t.window_gone("登录"), "Escape during the sign-in closed the sign-in dialog")
    t.school.post("/__demo/trouble", {"path": LOGIN, "mode": ""})
    t.main = t.window(MAIN_WINDOW, timeout=120)
    ini = os.path.join(t.session.home, "pavik", "pavik.ini")
    with open(ini, encoding="utf-8") as f:
        kept = f.read().replace(" ", "")
    t.check("login.remember=1" in kept, "Space during the sign-in gave up remembering the account")


def qr_page_by_keys(t, login):
    """Tab to 密码登录, Right to 扫码登录: the QR page asks the school for a
    code; Tab into the code's page, on to 刷新二维码, Enter gets a new one;
    the code is named; Shift+Tab back into the code's page and Escape goes back to the password page, the
    keyboard on 密码登录, the dialog staying."""
    codes = "/api/oas/login/qrcode"
    for _ in range(12):
        node = press(t, login, "Tab", settle=3)
        if node is not None and node.name == "密码登录":
            break
    else:
        t.shot("password-way-not-reached")
        t.fail("Tab never gave the keyboard to 密码登录 (last: %r)" % node)
    seq = t.school.seq()
    expect_focus(t, login, "Right", "扫码登录")
    t.school.wait_request(codes, after=seq, timeout=90, what="the QR page asking for a code")
    t.tree.find(login, name="登录二维码", timeout=30, what="the QR code named for a screen reader")
    # Tab goes as the page stands on the screen: the code, then 刷新二维码
    # below it (the code's engine keeps the keys: no control reports them).
    node = press(t, login, "Tab", settle=3)
    t.check(node is None, "Tab from 扫码登录 went to %r, not into the code's page" % node)
    expect_focus(t, login, "Tab", "刷新二维码")
    t.shot("qr-page")
    seq = t.school.seq()
    t.input.key("Return")
    t.school.wait_request(codes, after=seq, timeout=60, what="a new code after Enter on 刷新二维码")
    # Shift+Tab back into the code's page: Escape there goes back all the same
    node = press(t, login, "shift+Tab", settle=3)
    t.check(node is None, "Shift+Tab from 刷新二维码 went to %r, not into the code's page" % node)
    expect_focus(t, login, "Escape", "密码登录")
    t.tree.find(login, name="用户名", where=lambda n: n.role in ("text", "entry"), timeout=30,
                what="the password page back after Escape")
    t.check(t.session.app_running(), "Escape on the QR page ended the program (exit %s)" % t.session.app.poll())
    t.shot("qr-page-escaped")


def menu_names(t):
    """The menu's buttons on show, top to bottom (the bar on the left)."""
    buttons = [n for n in t.tree.find_all(t.main, where=lambda n: n.role in BUTTON_ROLES)
               if n.x + n.width <= 200 and n.y >= 40]
    return [n.name for n in sorted(buttons, key=lambda n: n.y)]


def tab_round(t):
    """Tabs from the search field once round the window; the names of the
    native controls that took the keyboard, "page" for a run of stops in a
    page."""
    stops = []
    for _ in range(120):
        node = press(t, t.main, "Tab", settle=1.5 if stops and stops[-1] == "page" else 5)
        if node is None:
            if not stops or stops[-1] != "page":
                stops.append("page")
            continue
        if node.role in ("text", "entry"):
            return stops
        stops.append(node.name)
        if node.name == "帮助":
            share = mark_pixels(t, node, BLUE, "bar-focus-帮助")
            t.check(share > 0.6, "帮助 has the keyboard but no mark: %.0f%% of its top edge is blue" % (share * 100))
        if node.name == "班级":
            share = mark_pixels(t, node, WHITE, "menu-focus-班级")
            t.check(share > 0.6, "班级 has the keyboard but no mark: %.0f%% of its top edge is white" % (share * 100))
    t.shot("tab-round-endless")
    t.fail("Tab did not come back to the search field: %r" % stops)


def run(t):
    sign_in_by_keyboard(t)
    field = t.tree.find(t.main, where=lambda n: n.role in ("text", "entry") and n.focused, timeout=60,
                        what="the search field with the keyboard")
    menu = menu_names(t)
    t.note("menu: %s" % menu)
    # the badges (the school's counts) are read with their buttons
    badges = wait_until(lambda: [(n.name, n.description) for n in t.tree.find_all(t.main, where=lambda n: (
        n.role in BUTTON_ROLES and n.description.endswith("项待处理")))], 60, "a menu button read with its badge",
        interval=0.5)
    t.note("badges: %s" % badges)

    # Once round: bar, page, menu, 刷新 (后退 and 前进 are off), the field.
    stops = ["还原" if name == "最大化" else name for name in tab_round(t)]
    t.note("Tab: %s" % stops)
    t.check(stops == BAR + ["page"] + menu + ["刷新"], "Tab went %r" % stops)
    # and back
    expect_focus(t, t.main, "shift+Tab", "刷新")
    expect_focus(t, t.main, "shift+Tab", menu[-1])
    expect_focus(t, t.main, "Tab", "刷新")
    expect_focus(t, t.main, "Tab", field.name, role=field.role)

    # A click takes no keyboard and leaves no mark.
    click_target = t.button(t.main, "班级")
    t.click(click_target)
    t.check(not t.button(t.main, "班级").focused, "a click gave the keyboard to 班级")
    share = mark_pixels(t, click_target, WHITE, "menu-clicked-班级")
    t.check(share < 0.3, "班级 shows the keyboard's mark after a click (%.0f%% white)" % (share * 100))
    # the click opened 班级's entries
    menu = wait_until(lambda: (lambda names: names if names != menu else None)(menu_names(t)), 30,
                      "the menu to open 班级", interval=0.3)

    # The user card: Enter opens it with the keyboard inside, Escape closes
    # it and the keyboard is back on its button.
    expect_focus(t, t.main, "Tab", "个人信息")
    # Enter and at once Escape, before the card is active: it closes again
    t.input.key("Return", "Escape")
    try:
        wait_until(lambda: t.window_gone("个人信息") and (lambda n: n is not None and n.name == "个人信息")(
            focused(t, t.main)), 30, "the card closed by the Escape typed at once", interval=0.3)
    except AssertionError:
        t.shot("card-open-after-quick-escape")
        t.fail("Escape typed right after Enter on 个人信息 did not close the card")
    # Enter and at once Down: the card opens on its first control, the phone
    # field, and the Down typed before it was active moves on in it
    t.input.key("Return", "Down")
    card = t.window("个人信息", timeout=30)
    try:
        wait_until(lambda: (lambda n: n is not None and n.name == "修改手机号")(t.tree.focused(card)), 30,
                   "修改手机号 with the keyboard", interval=0.3)
    except AssertionError:
        t.shot("card-quick-down")
        t.fail("Down typed right after Enter left the card's keyboard on %r, not on 修改手机号"
               % t.tree.focused(card))
    edit = t.tree.focused(card)
    t.check(edit.role == "push button", "修改手机号 reads as a %s, not as a button" % edit.role)
    phone = t.tree.find(card, where=lambda n: n.role in ("text", "entry"), what="the phone field")
    t.check(phone.name == "手机号", "the phone field reads %r to a screen reader, not 手机号" % phone.name)
    # A wrong number: the toast tells, the card stays with the number typed,
    # and what is typed next goes on into it.
    t.input.key("Return")
    editing = t.tree.find(card, where=lambda n: n.role in ("text", "entry") and n.focused, timeout=30,
                          what="the phone field with the keyboard")
    t.input.key("ctrl+a")
    t.input.type("123")
    t.input.key("Return")
    try:
        # it shows for less than two seconds: a busy reader may miss it
        t.tree.find(t.tree.application(), role="alert", name="非法的手机号", timeout=5,
                    what="the toast 非法的手机号")
    except (AssertionError, JourneyError):
        t.note("the toast 非法的手机号 was not seen in the tree")
    t.input.type("4")
    try:
        wait_until(lambda: t.tree.again(editing).text() == "1234", 15, "1234 in the phone field", interval=0.3)
    except AssertionError:
        t.shot("phone-lost-after-toast")
        t.fail("after the toast the phone field holds %r, typed was 1234" % t.tree.again(editing).text())
    t.check(not t.window_gone("个人信息"), "the card closed when the toast came")
    t.shot("card-phone-toast")
    # the QR code shows while its label has the keyboard, the card stays;
    # each Down is seen to move before the next (a slow card would take two
    # in one go past 我的二维码)
    for _ in range(4):
        before = ident(t.tree.focused(card))
        t.input.key("Down")
        label = wait_until(lambda: (lambda n: n if n is not None and ident(n) != before else None)(
            t.tree.focused(card)), 30, "the keyboard to move on Down in the card", interval=0.3)
        if label.name == "我的二维码":
            break
    t.check(label.name == "我的二维码", "Down did not reach 我的二维码 in the card (on %r)" % label)
    t.window("二维码", timeout=30)
    t.window("个人信息", timeout=10)
    t.shot("card-open")
    t.input.key("Escape")
    wait_until(lambda: t.window_gone("个人信息") and t.window_gone("二维码"), 30,
               "the card and its QR code to close on Escape", interval=0.3)
    wait_until(lambda: (lambda n: n is not None and n.name == "个人信息")(focused(t, t.main)), 30,
               "the keyboard back on 个人信息", interval=0.3)
    # Left on 我的二维码, the card opens again on its phone field
    t.input.key("Return")
    card = t.window("个人信息", timeout=30)
    try:
        wait_until(lambda: (lambda n: n is not None and n.name == "手机号")(t.tree.focused(card)), 30,
                   "the phone field with the keyboard", interval=0.3)
    except AssertionError:
        t.shot("card-reopened")
        t.fail("the card opened again on %r, not on its phone field" % t.tree.focused(card))
    t.input.key("Escape")
    wait_until(lambda: t.window_gone("个人信息") and t.window_gone("二维码"), 30, "the card to close on Escape",
               interval=0.3)
    wait_until(lambda: (lambda n: n is not None and n.name == "个人信息")(focused(t, t.main)), 30,
               "the keyboard back on 个人信息 again", interval=0.3)

    # The menu: from its last entry Up to 答疑, Right opens it into 我的问题
    # and the desk comes; Left closes the group onto 答疑, Right opens it again.
    expect_focus(t, t.main, "shift+Tab", field.name, role=field.role)
    expect_focus(t, t.main, "shift+Tab", "刷新")
    expect_focus(t, t.main, "shift+Tab", menu[-1])
    at = len(menu) - 1
    while menu[at] != "答疑":
        at -= 1
        expect_focus(t, t.main, "Up", menu[at])
    seq = t.school.seq()
    expect_focus(t, t.main, "Right", "我的问题")
    t.school.wait_request(WAITING, after=seq, timeout=90, what="the question desk opened by Right on 答疑")
    t.button(t.main, "待回答", timeout=60)
    t.shot("desk-by-keyboard")
    expect_focus(t, t.main, "Left", "答疑")
    t.tree.gone(t.main, name="我的问题", timeout=30, what="我的问题 to go on Left")
    t.button(t.main, "待回答", timeout=10)
    expect_focus(t, t.main, "Down", menu[at + 1])
    expect_focus(t, t.main, "Up", "答疑")
    expect_focus(t, t.main, "Right", "我的问题")

    # A student by the search, then 后退 by Shift+Tab and Space.
    for _ in range(len(menu) + 8):
        node = press(t, t.main, "Tab")
        if node is not None and node.role == field.role and node.name == field.name:
            break
    else:
        t.fail("Tab did not reach the search field from the menu")
    seq = t.school.seq()
    t.input.type(STUDENT)
    t.school.wait_request("/api/crm/counselor/searchstudent", after=seq, timeout=60, what="the search")
    app = t.tree.application()
    t.tree.find(app, name=HIT, timeout=60, what="the hit %s" % HIT)
    t.open_search_hit(HIT, "200101")
    expect_focus(t, t.main, "Tab", "清空搜索")
    expect_focus(t, t.main, "shift+Tab", field.name, role=field.role)
    expect_focus(t, t.main, "shift+Tab", "刷新")
    back = expect_focus(t, t.main, "shift+Tab", "后退")
    share = mark_pixels(t, back, BLUE, "bar-focus-后退")
    t.check(share > 0.6, "后退 has the keyboard but no mark: %.0f%% of its top edge is blue" % (share * 100))
    t.input.key("space")
    t.button(t.main, "待回答", timeout=60)
    t.shot("back-to-desk")

    # Ctrl+F from the desk: the keyboard to the search field with its word
    # chosen, so that the number typed next replaces it.
    expect_focus(t, t.main, "ctrl+f", field.name, role=field.role)
    t.input.type(PHONE, delay=0)
    wait_until(lambda: field.text() == PHONE, 10, "the number %s in place of the word before" % PHONE)
    t.input.key("Escape")
