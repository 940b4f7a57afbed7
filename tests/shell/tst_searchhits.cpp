// The search popup's hits: chosen by mouse and keys, their rows, and the
// student's page that a chosen student opens.

#include "SearchFormFixture.h"

#include "Deployment.h"
#include "EngineBrowser.h"
#include "ImageViewForm.h"
#include "MainSearchForm.h"
#include "WebView.h"

#include <algorithm>
#include <limits>

#include <QLineEdit>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>

class TestSearchHits : public SearchFormFixture
{
    Q_OBJECT
public:
    using SearchFormFixture::SearchFormFixture;

private slots:
    void studentClick();
    void contactClick();
    void keysMoveThroughHits();
    void ctrlTabChoosesSection_data();
    void ctrlTabChoosesSection();
    void keysWhileHitsArrive();
    void keysOnHitsNotYetPlaced();
    void keysTypedAhead_data();
    void keysTypedAhead();
    void keysIntoThePopup();
    void contactScriptKeepsAccountText();
    void contactAvatar_data();
    void contactAvatar();
    void studentRow();
    void longNumberLeavesTheNameReadable_data();
    void longNumberLeavesTheNameReadable();
    void namesShowAsTyped_data();
    void namesShowAsTyped();
    void studentPage();
    void studentChosenBeforeBrowser();
};

void TestSearchHits::studentClick()
{
    SearchForm form;
    QList<SearchItem> chosen;
    connect(&form, &SearchForm::studentSelected, this, [&chosen](SearchItem *item) { chosen << *item; });
    QList<QString> scripts;
    connect(&form, &SearchForm::runJS, this, [&scripts](int, const QString &js, bool) { scripts << js; });
    searchAndWait(form, "张子涵");
    SearchItemForm *row = rows(form, "frameStudent").first();
    QTest::mouseClick(row->findChild<QWidget *>("labelInfo"), Qt::RightButton);
    QCOMPARE(chosen.size(), 0);
    QTest::mouseClick(row->findChild<QWidget *>("labelInfo"), Qt::LeftButton);
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen.first().stu_id, 200101);
    QCOMPARE(chosen.first().class_id, 3101);
    QCOMPARE(chosen.first().stu_name, QString("张子涵"));
    QVERIFY(scripts.isEmpty());
    QVERIFY(form.takePendingScript().isEmpty());
}

void TestSearchHits::keysMoveThroughHits()
{
    QLineEdit field;
    SearchForm form;
    form.watchKeys(&field);
    QList<SearchItem> chosen;
    connect(&form, &SearchForm::studentSelected, this, [&chosen](SearchItem *item) { chosen << *item; });
    field.setText("测试学员");
    field.setCursorPosition(2);
    form.show();
    searchAndWait(form, "测试学员");
    const QList<SearchItemForm *> students = rows(form, "frameStudent");
    const QList<SearchItemForm *> contacts = rows(form, "frameContacts");
    QCOMPARE(students.size(), 3);
    QCOMPARE(contacts.size(), 3);
    QWidget *moreClass = moreButton(form, "frameStudent");
    QWidget *moreWX = moreButton(form, "frameContacts");
    QVERIFY(moreClass && moreWX);
    QVERIFY(!form.highlighted());

    // Down and Up move through the hits and the 查看更多 buttons of both
    // sections as they are shown, top to bottom (the 微信 section above the
    // 班级 one), and stop at either end; the field's cursor stays.
    const QList<QWidget *> order{contacts.at(0), contacts.at(1), contacts.at(2), moreWX,
                                 students.at(0), students.at(1), students.at(2), moreClass};
    auto top = [&form](QWidget *w) { return w->mapTo(&form, QPoint()).y(); };
    QTRY_VERIFY(std::is_sorted(order.begin(), order.end(),
                               [&top](QWidget *a, QWidget *b) { return top(a) < top(b); })
                && top(order.first()) < top(order.last()));
    QTest::keyClick(&field, Qt::Key_Up);
    QCOMPARE(form.highlighted(), moreClass);
    for (int i = 0; i < order.size(); ++i) {
        QTest::keyClick(&field, Qt::Key_Up);
        QCOMPARE(form.highlighted(), order.at(qMax(0, order.size() - 2 - i)));
    }
    for (int i = 1; i <= order.size(); ++i) {
        QTest::keyClick(&field, Qt::Key_Down);
        QCOMPARE(form.highlighted(), order.at(qMin(i, order.size() - 1)));
        for (QWidget *other : order)
            QCOMPARE(other->property("highlighted").toBool(), other == form.highlighted());
    }
    QCOMPARE(field.cursorPosition(), 2);

    // Enter opens the highlighted contact and closes the popup.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(&field, Qt::Key_Up);
    QCOMPARE(form.highlighted(), contacts.at(2));
    QTest::keyClick(&field, Qt::Key_Return);
    QVERIFY(form.isHidden());
    QCOMPARE(form.takePendingScript(),
             QString("window.topBar.cppContactClick(\"%1\")").arg(contacts.at(2)->item().username));

    // Esc closes the popup and keeps the text; keys pass to the field while
    // the popup is hidden.
    form.show();
    QTest::keyClick(&field, Qt::Key_Escape);
    QVERIFY(form.isHidden());
    QCOMPARE(field.text(), QString("测试学员"));
    QTest::keyClick(&field, Qt::Key_Up);
    QCOMPARE(form.highlighted(), contacts.at(2));

    // Enter opens a highlighted student.
    form.show();
    for (int i = 0; i < 2; ++i)
        QTest::keyClick(&field, Qt::Key_Down);
    QCOMPARE(form.highlighted(), students.at(0));
    QTest::keyClick(&field, Qt::Key_Enter, Qt::KeypadModifier);
    QVERIFY(form.isHidden());
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen.first().stu_name, students.at(0)->item().stu_name);

    // Enter on 查看更多 shows that section alone; its new hits start without
    // a highlight, and Enter without one is the field's.
    form.show();
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(&field, Qt::Key_Down);
    QCOMPARE(form.highlighted(), moreClass);
    QTest::keyClick(&field, Qt::Key_Return);
    QVERIFY(button(form, "btnClass")->isChecked());
    QVERIFY(!form.highlighted());
    QTRY_VERIFY(form.helper()->studentRequestId == -1 && rows(form, "frameStudent").size() == 20);
    QSignalSpy returned(&field, &QLineEdit::returnPressed);
    QTest::keyClick(&field, Qt::Key_Return);
    QCOMPARE(returned.size(), 1);
    // Far down the list the highlight scrolls into view and pages on.
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(&field, Qt::Key_Down);
    QWidget *last = form.highlighted();
    QVERIFY(last);
    QCOMPARE(last, rows(form, "frameStudent").at(19));
    // (the next page asked for shows that the list had its place for it)
    QTRY_VERIFY(rows(form, "frameStudent").size() > 20);
    auto *area = form.findChild<QScrollArea *>("scrollArea");
    auto shownFrom = [&] { return last->mapTo(area->viewport(), QPoint(0, 0)).y(); };
    QTRY_VERIFY(shownFrom() >= 0 && shownFrom() + last->height() <= area->viewport()->height());
}

void TestSearchHits::ctrlTabChoosesSection_data()
{
    QTest::addColumn<bool>("messenger");
    QTest::addColumn<QString>("presses");
    QTest::addColumn<QString>("checked");

    // "n" is Ctrl+Tab, "b" Ctrl+Shift+Tab; the sections come round.
    QTest::newRow("next") << true << "n" << "btnClass";
    QTest::newRow("next twice") << true << "nn" << "btnWX";
    QTest::newRow("round to the first") << true << "nnn" << "btnAll";
    QTest::newRow("back from the first") << true << "b" << "btnWX";
    QTest::newRow("there and back") << true << "nnb" << "btnClass";
    QTest::newRow("one section alone") << false << "nb" << "btnClass";
}

void TestSearchHits::ctrlTabChoosesSection()
{
    QFETCH(bool, messenger);
    QFETCH(QString, presses);
    QFETCH(QString, checked);

    user()->matrixLoggedIn = messenger;
    QLineEdit field;
    SearchForm form;
    form.watchKeys(&field);
    field.setText("张子涵");
    form.show();
    searchAndWait(form, "张子涵");
    for (const QChar press : presses) {
        if (press == 'n')
            QTest::keyClick(&field, Qt::Key_Tab, Qt::ControlModifier);
        else
            QTest::keyClick(&field, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    }
    QVERIFY(button(form, qPrintable(checked))->isChecked());
    QCOMPARE(field.text(), QString("张子涵"));
    // A hidden popup leaves the keys to the field.
    form.hide();
    QTest::keyClick(&field, Qt::Key_Tab, Qt::ControlModifier);
    QVERIFY(button(form, qPrintable(checked))->isChecked());
}

void TestSearchHits::keysOnHitsNotYetPlaced()
{
    // A page of hits arrives and Down is pressed through it before the
    // event loop has given the hits their places in the list: once they
    // have them, the highlight is in view and, at the page's end, the next
    // page shows.
    QLineEdit field;
    SearchForm form;
    form.watchKeys(&field);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    button(form, "btnClass")->setChecked(true);
    QCOMPARE(form.setSearchText("测试学员"), 0);
    form.onSearch();
    // The search's own reply is left out: the hits below arrive instead.
    form.helper()->studentRequestId = -1;
    QList<SearchItem> hits;
    for (int i = 0; i < kExtraStudents; ++i) {
        SearchItem hit;
        hit.stu_id = 300001 + i;
        hit.stu_name = QString("测试学员%1").arg(i);
        hits << hit;
    }
    form.onSearchStudentFinished(true, QString(), &hits);
    QCOMPARE(rows(form, "frameStudent").size(), 20);
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(&field, Qt::Key_Down);
    QWidget *last = rows(form, "frameStudent").at(19);
    QCOMPARE(form.highlighted(), last);
    QTRY_COMPARE(rows(form, "frameStudent").size(), kExtraStudents);
    QCOMPARE(form.highlighted(), last);
    auto *area = form.findChild<QScrollArea *>("scrollArea");
    QTRY_VERIFY(last->isVisible() && last->y() > 0);
    const int shownFrom = last->mapTo(area->viewport(), QPoint(0, 0)).y();
    QVERIFY2(shownFrom >= 0 && shownFrom + last->height() <= area->viewport()->height(),
             qPrintable(QStringLiteral("the highlight is at %1 of a view %2 high").arg(shownFrom).arg(area->viewport()->height())));
}

void TestSearchHits::keysTypedAhead_data()
{
    QTest::addColumn<QString>("shownBefore");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("presses");
    QTest::addColumn<QString>("changedTo");
    QTest::addColumn<QString>("chosen");

    // "d" is Down, "u" Up, "e" Enter, "x" Esc, pressed before the hits of
    // the word are in; "chosen" is the student's name or the contact's
    // account opened once they are, empty for none.
    QTest::newRow("down down enter in the pause") << "" << "张子涵" << "dde" << "" << "张子涵";
    QTest::newRow("enter searches, then the rest") << "" << "张子涵" << "edde" << "" << "张子涵";
    QTest::newRow("up from none") << "" << "张子涵" << "ue" << "" << "张子涵";
    QTest::newRow("older word's hits on show") << "张子涵" << "测试学员" << "dde" << "" << "wxid_test_2";
    QTest::newRow("enter alone opens nothing") << "" << "张子涵" << "ee" << "" << "";
    QTest::newRow("text changed after the keys") << "" << "张子涵" << "dde" << "测试学员" << "";
    QTest::newRow("esc drops them") << "" << "张子涵" << "ddex" << "" << "";
}

void TestSearchHits::keysTypedAhead()
{
    // The teacher types the word and goes on with Down and Enter before
    // the hits are in: the keys act once the hits for that word are, and
    // never on the hits of another word.
    QFETCH(QString, shownBefore);
    QFETCH(QString, word);
    QFETCH(QString, presses);
    QFETCH(QString, changedTo);
    QFETCH(QString, chosen);

    QLineEdit field;
    SearchForm form;
    form.watchKeys(&field);
    QStringList opened;
    connect(&form, &SearchForm::studentSelected, this, [&opened](SearchItem *item) { opened << item->stu_name; });
    form.show();
    if (!shownBefore.isEmpty()) {
        searchAndWait(form, shownBefore);
        QVERIFY(!rows(form, "frameStudent").isEmpty());
    }
    QCOMPARE(form.setSearchText(word), 0);
    for (const QChar press : presses) {
        const Qt::Key key = press == 'd'   ? Qt::Key_Down
                            : press == 'u' ? Qt::Key_Up
                            : press == 'e' ? Qt::Key_Return
                                           : Qt::Key_Escape;
        QTest::keyClick(&field, key);
    }
    // (the keys above were all pressed before any hit could come in)
    QCOMPARE(form.highlighted(), nullptr);
    QVERIFY(opened.isEmpty());
    if (!changedTo.isEmpty())
        QCOMPARE(form.setSearchText(changedTo), 0);
    if (presses.endsWith('x'))
        form.show();
    auto *timer = form.findChild<QTimer *>("debounceTimer");
    QTRY_VERIFY(!timer->isActive() && form.helper()->studentRequestId == -1
                && form.helper()->contactRequestId == -1);
    const QString script = form.takePendingScript();
    if (chosen.startsWith("wxid")) {
        QVERIFY(opened.isEmpty());
        QCOMPARE(script, QString("window.topBar.cppContactClick(\"%1\")").arg(chosen));
        QVERIFY(form.isHidden());
    } else if (!chosen.isEmpty()) {
        QCOMPARE(opened, QStringList{chosen});
        QVERIFY(script.isEmpty());
        QVERIFY(form.isHidden());
    } else {
        QVERIFY(opened.isEmpty() && script.isEmpty());
        QCOMPARE(form.highlighted(), nullptr);
        QVERIFY(form.isVisible());
        QVERIFY(!rows(form, "frameStudent").isEmpty());
    }
}

void TestSearchHits::keysIntoThePopup()
{
    // The popup opens on the first letter and the window manager may give
    // it the keyboard for a moment: what is typed then goes on in the field.
    QLineEdit field;
    SearchForm form;
    form.watchKeys(&field);
    field.setText("1");
    form.show();
    QTest::keyClicks(&form, "3500");
    QCOMPARE(field.text(), QString("13500"));
    QCOMPARE(form.setSearchText(field.text()), 0);
    QTest::keyClick(&form, Qt::Key_Escape);
    QVERIFY(form.isHidden());
    QCOMPARE(field.text(), QString("13500"));
}

void TestSearchHits::keysWhileHitsArrive()
{
    // Hits that have just arrived are shown once the event loop runs again;
    // a key the teacher pressed before that reaches them all the same.
    QLineEdit field;
    SearchForm form;
    form.watchKeys(&field);
    form.show();
    QCOMPARE(form.setSearchText("测试学员"), 0);
    form.onSearch();
    // The searches' own replies are left out: the hits below arrive instead.
    form.helper()->studentRequestId = -1;
    form.helper()->contactRequestId = -1;
    QList<SearchItem> hits;
    for (int i = 0; i < 2; ++i) {
        SearchItem hit;
        hit.stu_id = 300001 + i;
        hit.stu_name = QString("测试学员%1").arg(i);
        hits << hit;
    }
    form.onSearchStudentFinished(true, QString(), &hits);
    QTest::keyClick(&field, Qt::Key_Down);
    QCOMPARE(form.highlighted(), rows(form, "frameStudent").value(0));
    QTest::keyClick(&field, Qt::Key_Down);
    QCOMPARE(form.highlighted(), rows(form, "frameStudent").value(1));

    // The next page arrives between two presses of Down at the end of the
    // first: the highlight stays on its hit and Down goes on into the page.
    QVERIFY(button(form, "btnClass"));
    button(form, "btnClass")->setChecked(true);
    QTRY_VERIFY(form.helper()->studentRequestId == -1 && rows(form, "frameStudent").size() == 20);
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(&field, Qt::Key_Down);
    QWidget *last = rows(form, "frameStudent").at(19);
    QCOMPARE(form.highlighted(), last);
    QScrollBar *bar = form.findChild<QScrollArea *>("scrollArea")->verticalScrollBar();
    form.onSliderMoved(bar->maximum());
    QCOMPARE(rows(form, "frameStudent").size(), kExtraStudents);
    QCOMPARE(form.highlighted(), last);
    QTest::keyClick(&field, Qt::Key_Down);
    QCOMPARE(form.highlighted(), rows(form, "frameStudent").at(20));
    QTest::keyClick(&field, Qt::Key_Up);
    QCOMPARE(form.highlighted(), last);
}

void TestSearchHits::contactClick()
{
    SearchForm form;
    QList<QVariantList> calls;
    connect(&form, &SearchForm::runJS, this,
            [&calls](int menuId, const QString &js, bool activate) { calls << QVariantList{menuId, js, activate}; });
    searchAndWait(form, "家长");
    const QList<SearchItemForm *> contacts = rows(form, "frameContacts");
    QVERIFY(contacts.size() >= 2);

    // The messenger page has not loaded its data: the script waits, the
    // last click wins.
    QTest::mouseClick(contacts.at(0), Qt::LeftButton);
    QTest::mouseClick(contacts.at(1), Qt::LeftButton);
    QVERIFY(calls.isEmpty());
    QCOMPARE(form.takePendingScript(),
             QString("window.topBar.cppContactClick(\"%1\")").arg(contacts.at(1)->item().username));
    QVERIFY(form.takePendingScript().isEmpty());

    // Once it has, the script goes to the messenger page at once.
    user()->matrixDataLoaded = true;
    QTest::mouseClick(contacts.at(0), Qt::LeftButton);
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first(), (QVariantList{20001, QString("window.topBar.cppContactClick(\"%1\")")
                                                     .arg(contacts.at(0)->item().username),
                                          true}));
    QVERIFY(form.takePendingScript().isEmpty());
}

void TestSearchHits::contactScriptKeepsAccountText()
{
    SearchForm form;
    SearchItem item;
    item.username = "wx\"); alert(1); (\"\\";
    form.onItemFormClick(SearchItemForm::Contact, &item);
    QCOMPARE(form.takePendingScript(), QString("window.topBar.cppContactClick(\"wx\\\"); alert(1); (\\\"\\\\\")"));
}

void TestSearchHits::contactAvatar_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("failed");
    QTest::newRow("picture") << "/media/head03.png" << false;
    QTest::newRow("missing picture") << "/media/nobody.png" << true;
    QTest::newRow("no address") << "" << true;
}

void TestSearchHits::contactAvatar()
{
    QFETCH(QString, path);
    QFETCH(bool, failed);
    SearchItemForm row(SearchItemForm::Contact);
    auto *avatar = row.findChild<ImageViewForm *>("widgetAvatar");
    QCOMPARE(avatar->size(), QSize(42, 42));
    ImageViewForm fallback;
    fallback.setFixedSize(42, 42);
    QPainterPath round;
    round.addEllipse(QRectF(fallback.rect()));
    fallback.setClipPath(round);
    QVERIFY(fallback.loadFile(":/images/common/widget_failed_avatar.png"));

    QSignalSpy loaded(avatar, &ImageViewForm::loadImageFinished);
    SearchItem item;
    item.nickname = "家长";
    item.head_img_url = path.isEmpty() ? QString() : m_server->url(path).toString();
    row.setItem(item);
    if (!path.isEmpty())
        QTRY_COMPARE(loaded.size(), 1);
    QVERIFY(!avatar->pixmap().isNull());
    QCOMPARE(avatar->pixmap().toImage() == fallback.pixmap().toImage(), failed);
    // The avatar is round: its corners stay transparent.
    QCOMPARE(qAlpha(avatar->pixmap().toImage().pixel(0, 0)), 0);
}

void TestSearchHits::studentRow()
{
    SearchItemForm row(SearchItemForm::Student);
    SearchItem item;
    item.stu_name = "欧阳子涵";
    item.stu_id = 7;
    row.setItem(item);
    auto *text = row.findChild<ImageViewForm *>("widgetAvatar")->findChild<QLabel *>("labelInfo");
    QCOMPARE(text->text(), QString("子涵"));
    QVERIFY(!text->isHidden());
    QCOMPARE(row.text(), QString("欧阳子涵(7)\n班级ID: 0\n班级: "));
}

void TestSearchHits::longNumberLeavesTheNameReadable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("fontSize"); // of the row's text in pixels; 0: the program's own
    QTest::addColumn<bool>("numberWhole");
    QTest::newRow("long name") << QStringLiteral("阿卜杜热合曼·艾买提江·买买提") << 0 << true;
    QTest::newRow("large letters") << QStringLiteral("阿卜杜热合曼") << 36 << false;
    QTest::newRow("short name in large letters") << QStringLiteral("雨") << 36 << false;
}

// However long the student's number and however large the letters, the
// row's first line stays inside the row with the name readable in it: the
// number takes no more than half the line, cut in its middle with "…";
// the tool tip and the screen reader have the whole.
void TestSearchHits::longNumberLeavesTheNameReadable()
{
    QFETCH(QString, name);
    QFETCH(int, fontSize);
    QFETCH(bool, numberWhole);
    const QString number = QString::number(std::numeric_limits<int>::max());
    SearchItemForm row(SearchItemForm::Student);
    if (fontSize > 0)
        row.setStyleSheet(QStringLiteral("#labelInfo { font-size: %1px; }").arg(fontSize));
    SearchItem item;
    item.stu_name = name;
    item.stu_id = std::numeric_limits<int>::max();
    item.class_id = 3101;
    item.class_name = QStringLiteral("初二（3）班");
    row.setItem(item);
    row.show();
    QVERIFY(QTest::qWaitForWindowExposed(&row));

    auto *label = row.findChild<QLabel *>("labelInfo");
    const QFontMetrics metrics(label->font());
    const int width = label->contentsRect().width();
    const QString line = label->text().section(QLatin1Char('\n'), 0, 0);
    QVERIFY2(metrics.horizontalAdvance(line) <= width, qPrintable(line));
    const int open = line.lastIndexOf(QLatin1Char('('));
    QVERIFY2(open > 0 && line.endsWith(QLatin1Char(')')), qPrintable(line));
    // the name whole, or its start and "…" over half the line at least
    const QString shownName = line.left(open);
    const QChar ellipsis(0x2026);
    QVERIFY2(shownName == name
                 || (shownName.endsWith(ellipsis) && shownName.size() > 1 && name.startsWith(shownName.chopped(1))
                     && metrics.horizontalAdvance(shownName) + metrics.horizontalAdvance(name.at(shownName.size() - 1))
                            > width / 2),
             qPrintable(line));
    // the number whole, or its first and last digits about "…"
    const QString shownNumber = line.mid(open + 1).chopped(1);
    QCOMPARE(shownNumber == number, numberWhole);
    if (!numberWhole) {
        QVERIFY2(shownNumber.count(ellipsis) == 1 && number.startsWith(shownNumber.section(ellipsis, 0, 0))
                     && number.endsWith(shownNumber.section(ellipsis, 1)),
                 qPrintable(line));
    }
    const QString whole = name + "(" + number + ")";
    QTextDocument tip;
    tip.setHtml(row.findChild<QWidget *>("frameContent")->toolTip());
    QVERIFY2(tip.toPlainText().startsWith(whole), qPrintable(tip.toPlainText()));
    QCOMPARE(row.accessibleName(), whole + " 初二（3）班");
    QCOMPARE(label->accessibleName(), whole + "\n班级ID: 3101\n班级: 初二（3）班");
}

void TestSearchHits::namesShowAsTyped_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::newRow("student with a link") << int(SearchItemForm::Student) << "<a href=\"https://example.org\">张</a>";
    QTest::newRow("contact with a picture") << int(SearchItemForm::Contact) << "<img src=\"x.png\">妈妈";
    QTest::newRow("contact with a line") << int(SearchItemForm::Contact) << "<b>一</b>&amp;<hr>";
}

// Names from the server are shown, and told in the tool tip, as typed.
void TestSearchHits::namesShowAsTyped()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    SearchItemForm row(type);
    SearchItem item;
    item.stu_name = name;
    item.nickname = name;
    item.display_name = name;
    row.setItem(item);
    auto *label = row.findChild<QLabel *>("labelInfo");
    QCOMPARE(label->textFormat(), Qt::PlainText);
    // whole, or (longer than the row) its start as typed and "…"
    const QString first = label->text().section(QLatin1Char('\n'), 0, 0);
    const int cut = first.indexOf(QChar(0x2026));
    QVERIFY2(first.contains(name) || (cut > 0 && name.startsWith(first.left(cut))), qPrintable(first));
    QTextDocument tip;
    tip.setHtml(row.findChild<QWidget *>("frameContent")->toolTip());
    QVERIFY2(tip.toPlainText().contains(name), qPrintable(tip.toPlainText()));
    // and a screen reader hears it whole
    QVERIFY2(label->accessibleName().contains(name), qPrintable(label->accessibleName()));
}

void TestSearchHits::studentPage()
{
    QString shown;
    MainSearchForm page;
    page.resize(800, 600);
    page.show();
    WebView *view = page.webView();
    // No browser, and so no renderer, while no student was shown.
    QVERIFY(!view->browser());
    EngineBrowser *browser = nullptr;
    // What the student page of the web front end shows: "<student> <class>".
    auto askPage = [&browser, &shown] {
        browser->runJavaScript("(function () { var s = document.getElementById('student-id');"
                               " var c = document.getElementById('class-id');"
                               " return s && c ? s.textContent + ' ' + c.textContent : ''; })()",
                               [&shown](const QVariant &v) { shown = v.toString(); });
        return shown;
    };

    SearchItem item;
    item.stu_id = 200101;
    item.class_id = 3101;
    item.stu_name = "张子涵";
    page.showStudent(&item);
    QTRY_VERIFY(view->browser());
    browser = view->browser();
    const QString host = "https://" + Deployment::apiHost();
    QTRY_COMPARE(browser->url().toString(), host + "/students?student_id=200101&class_id=3101");
    QTRY_COMPARE(askPage(), QString("200101 3101"));

    // A second student replaces the page in the same browser; missing ids are 0.
    const SearchItem empty = SearchItem::fromJson(QJsonObject{{"stu_name", "无编号"}});
    page.showStudent(&empty);
    QTRY_COMPARE(browser->url().toString(), host + "/students?student_id=0&class_id=0");
    QTRY_COMPARE(askPage(), QString("0 0"));
    QCOMPARE(view->browser(), browser);

    // Reloading shows the same student again.
    browser->runJavaScript("document.getElementById('student-id').textContent = 'changed'");
    QTRY_COMPARE(askPage(), QString("changed 0"));
    page.reload();
    QTRY_COMPARE(askPage(), QString("0 0"));

    // Clicking into the page hands the keyboard focus back to the form.
    QWidget other(&page);
    other.setFocusPolicy(Qt::StrongFocus);
    other.show();
    other.setFocus();
    QCOMPARE(page.focusWidget(), &other);
    emit view->webviewFocused();
    QTRY_COMPARE(page.focusWidget(), &page);
}

void TestSearchHits::studentChosenBeforeBrowser()
{
    MainSearchForm page;
    page.resize(400, 300);
    page.show();
    SearchItem item;
    item.stu_id = 200103;
    item.class_id = 3205;
    page.showStudent(&item);
    QTRY_VERIFY(page.webView()->browser());
    QTRY_COMPARE(page.webView()->browser()->url().toString(),
                 "https://" + Deployment::apiHost() + "/students?student_id=200103&class_id=3205");
}

SHELL_FORMS_TEST_MAIN_WITH_DATA(TestSearchHits, addPupils)

#include "tst_searchhits.moc"
