// The search popup's searches: what is sent for a word and when, and the
// sections, pages and messages the answers bring.

#include "SearchFormFixture.h"

#include "KivNetwork.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace {
// Tests the search popup (SearchForm) and the SearchHelper behind it against m_server, which
// records every request it gets so a test can count and read what was sent for each path. A test
// clears or counts the recorded requests, drives the form through setSearchText, onSearch, the
// Enter key or a click, and then waits with QTRY on labels, rows and the helper's studentRequestId
// and contactRequestId. Those two ids are -1 when nothing is under way. The helpers in this
// namespace only read recorded requests or rows. Some cases change the fixture's user first
// (matrixLoggedIn, apiKey, teacherId) to reach the popup's other states.
const char kStudentPath[] = "/api/crm/counselor/searchstudent";
// Student and contact searches are told apart only by these paths, so requestCount and requestsFor
// need them to match what the helper sends.
const char kContactsPath[] = "/api/matrix/searchcontacts";

// Uses isHidden rather than isVisible, so the answer reflects the frame's own state even when the
// form itself was never shown, as in wordLength and emptyTextClears.
bool sectionShown(SearchForm &form, const char *frame)
{
    return !form.findChild<QWidget *>(frame)->isHidden();
}

// Each element of the recorded "form" array is a two-element [name, value] pair, joined as
// "name=value" in the order it was recorded. So [["page","1"]] gives "page=1", and studentFields
// checks the field order as well as the values.
QStringList formOf(const QJsonObject &request)
{
    QStringList fields;
    for (const QJsonValue &pair : request.value("form").toArray())
        fields << pair.toArray().at(0).toString() + "=" + pair.toArray().at(1).toString();
    return fields;
}

// The contact request carries its search as JSON text in the "params" field. The word is read from
// that JSON, and text that is not a JSON object gives an empty string.
QString contactWord(const QJsonObject &request)
{
    return QJsonDocument::fromJson(DemoServer::field(request, "params").toUtf8()).object().value("word").toString();
}

// Keeps only the first line of each row, so a row reading "刘一诺(200102)\n班级ID: …" becomes
// "刘一诺(200102)".
QStringList rowTexts(const QList<SearchItemForm *> &list)
{
    QStringList texts;
    for (SearchItemForm *row : list)
        texts << row->text().section('\n', 0, 0);
    return texts;
}
} // namespace

class TestSearchForm : public SearchFormFixture
{
    Q_OBJECT
public:
    using SearchFormFixture::SearchFormFixture;

private slots:
    void itemFromJson_data();
    void itemFromJson();
    void studentFields_data();
    void studentFields();
    void contactBody();
    void helperRefusals();
    void typedWordsAfterDebounce();
    void enterSearchesAtOnce();
    void searchedWordAtItsLimits_data();
    void searchedWordAtItsLimits();
    void wordLength_data();
    void wordLength();
    void emptyTextClears();
    void hitsInTwoSections();
    void moreButtonAndPaging_data();
    void moreButtonAndPaging();
    void withoutMessenger();
    void supersededReplyIgnored();
    void failedReply();
    void noUser();

private:
    // Counts every recorded request for the path, whatever its word. Tests therefore compare
    // counts taken before and after an action rather than absolute numbers, unless they cleared
    // the requests first.
    int requestCount(const char *path) const { return m_server->requests(path).size(); }
    // The student and contact searches recorded for a word.
    int requestsFor(const QString &word) const;
};

// A student request counts when either its stu_name or its stu_phone field equals the word, each
// match adding 1. A contact request counts when its params word matches, so one full search for a
// word counts 2.
int TestSearchForm::requestsFor(const QString &word) const
{
    int count = 0;
    for (const QJsonValue &r : m_server->requests(kStudentPath)) {
        const QJsonObject request = r.toObject();
        count += DemoServer::field(request, "stu_name") == word || DemoServer::field(request, "stu_phone") == word;
    }
    for (const QJsonValue &r : m_server->requests(kContactsPath))
        count += contactWord(r.toObject()) == word;
    return count;
}

// Covers the conversions fromJson is expected to make: ids given as JSON numbers or as numeric
// strings become ints, and "31.9" becomes 31. Absent, null or non-numeric ids give 0, and a
// stu_name that is not a string gives an empty name.
void TestSearchForm::itemFromJson_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("stuId");
    QTest::addColumn<int>("classId");
    QTest::addColumn<QString>("name");
    QTest::newRow("numbers") << QByteArray(R"({"stu_id":200101,"class_id":3101,"stu_name":"张子涵"})") << 200101
                             << 3101 << "张子涵";
    QTest::newRow("numeric strings") << QByteArray(R"({"stu_id":"200102","class_id":"31.9"})") << 200102 << 31
                                     << "";
    QTest::newRow("missing") << QByteArray(R"({"username":"wxid_a"})") << 0 << 0 << "";
    QTest::newRow("not numbers") << QByteArray(R"({"stu_id":"abc","class_id":null,"stu_name":7})") << 0 << 0
                                 << "";
}

void TestSearchForm::itemFromJson()
{
    QFETCH(QByteArray, json);
    QFETCH(int, stuId);
    QFETCH(int, classId);
    QFETCH(QString, name);
    // Parses the bytes into an object first, so each row tests fromJson only on a JSON object.
    const SearchItem item = SearchItem::fromJson(QJsonDocument::fromJson(json).object());
    QCOMPARE(item.stu_id, stuId);
    QCOMPARE(item.class_id, classId);
    QCOMPARE(item.stu_name, name);
}

// The rows mark the expected rule at both ends. An all-digit word of 5 to 11 digits goes in
// stu_phone. A word of 4 or 12 digits, or one with any other character, goes in stu_name.
void TestSearchForm::studentFields_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("field");
    QTest::newRow("five digits") << "13500" << "stu_phone";
    QTest::newRow("eleven digits") << "13500001201" << "stu_phone";
    QTest::newRow("four digits") << "1350" << "stu_name";
    QTest::newRow("twelve digits") << "135000012011" << "stu_name";
    QTest::newRow("digits and a letter") << "13500a01" << "stu_name";
    QTest::newRow("name") << "张子涵" << "stu_name";
}

void TestSearchForm::studentFields()
{
    QFETCH(QString, word);
    QFETCH(QString, field);
    SearchHelper helper(Application::instance()->network());
    QList<int> finished;
    connect(&helper, &SearchHelper::searchStudentFinished, this,
            [&finished](int ok, const QString &, QList<SearchItem> *list) { finished << (ok ? list->size() : -1); });
    m_server->clearRequests();
    const int id = helper.searchStudent(user(), word);
    QVERIFY(id > 0);
    // The helper keeps the id of the request under way in studentRequestId and sets it back to -1
    // once the reply is handled, as checked after the wait.
    QCOMPARE(helper.studentRequestId, id);
    QTRY_COMPARE(finished.size(), 1);
    QVERIFY(finished.first() >= 0);
    QCOMPARE(helper.studentRequestId, -1);
    const QJsonArray sent = m_server->requests(kStudentPath);
    QCOMPARE(sent.size(), 1);
    // The whole form is compared in order: apiKey and counselor_id come from the fixture's user,
    // the paging is fixed at offset 100 and page 1, and the word goes last under the field chosen
    // by the rule above.
    QCOMPARE(formOf(sent.first().toObject()),
             QStringList({"apiKey=ak-10086-5d2c8e41", "counselor_id=10086", "offset=100", "page=1",
                          field + "=" + word}));
}

void TestSearchForm::contactBody()
{
    SearchHelper helper(Application::instance()->network());
    QList<QStringList> finished;
    connect(&helper, &SearchHelper::searchContactsFinished, this,
            [&finished](int ok, const QString &, QList<SearchItem> *list) {
                QStringList names;
                for (const SearchItem &item : *list)
                    names << item.username;
                finished << (ok ? names : QStringList{"failed"});
            });
    m_server->clearRequests();
    QVERIFY(helper.searchContacts(user(), "zzh_mama") > 0);
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.first(), QStringList{"wxid_zzh_mama"});
    const QJsonArray sent = m_server->requests(kContactsPath);
    QCOMPARE(sent.size(), 1);
    // The body is compared as one exact string, so the percent-encoding, the key order and the
    // number format of the params JSON must all stay as they are.
    QCOMPARE(sent.first().toObject().value("body").toString(),
             QString("params=%7B%22teacher_id%22%3A10086%2C%22word%22%3A%22zzh_mama%22%7D"));
}

void TestSearchForm::helperRefusals()
{
    SearchHelper helper(Application::instance()->network());
    // A null user gives -1 and a helper built without a network gives -2, so callers can tell the
    // two refusals apart from a real id, which is always above 0.
    QCOMPARE(helper.searchStudent(nullptr, "张子涵"), -1);
    QCOMPARE(helper.searchContacts(nullptr, "张子涵"), -1);
    SearchHelper offline(nullptr);
    QCOMPARE(offline.searchStudent(user(), "张子涵"), -2);
    QCOMPARE(offline.searchContacts(user(), "张子涵"), -2);
}

void TestSearchForm::typedWordsAfterDebounce()
{
    SearchForm form;
    auto *timer = form.findChild<QTimer *>("debounceTimer");
    QVERIFY(timer);
    m_server->clearRequests();
    QElapsedTimer typed;
    QList<QVariantList> searched; // when the search ran, and the two section labels then
    // This slot is connected after the form's own connection to the timer, so it runs after the
    // search has started. The labels it records are therefore the "正在搜索" texts set by the search
    // itself, and the elapsed time shows when the search ran.
    connect(timer, &QTimer::timeout, &form, [&] {
        searched << QVariantList{typed.elapsed(), labelText(form, "labelClass"), labelText(form, "labelWX")};
    });
    typed.start();
    // Every change restarts the wait: only the last text is searched.
    QCOMPARE(form.setSearchText("张"), 0);
    QCOMPARE(form.setSearchText("张子"), 0);
    QCOMPARE(form.setSearchText("张子涵"), 0);
    QVERIFY(timer->isActive());
    QVERIFY(timer->isSingleShot());
    QCOMPARE(timer->interval(), 1000);
    // Until the timer fires, both ids are still -1: typing alone sends nothing.
    QVERIFY(form.helper()->studentRequestId == -1 && form.helper()->contactRequestId == -1);

    QTRY_COMPARE(searched.size(), 1);
    // The timer may run up to 5% early; nothing is sent before it has run.
    QVERIFY2(searched.first().first().toLongLong() >= 950, qPrintable(searched.first().first().toString()));
    QCOMPARE(searched.first().mid(1), (QVariantList{QString("班级：正在搜索\"张子涵\"..."),
                                                   QString("微信：正在搜索\"张子涵\"...")}));
    QTRY_COMPARE(labelText(form, "labelClass"), QString("班级：全部结果(1)"));
    QTRY_COMPARE(labelText(form, "labelWX"), QString("微信：全部结果(1)"));

    const QJsonArray students = m_server->requests(kStudentPath);
    const QJsonArray contacts = m_server->requests(kContactsPath);
    QCOMPARE(students.size(), 1);
    QCOMPARE(contacts.size(), 1);
    QCOMPARE(DemoServer::field(students.first().toObject(), "stu_name"), QString("张子涵"));
    QCOMPARE(DemoServer::field(students.first().toObject(), "counselor_id"), QString("10086"));
    QCOMPARE(contactWord(contacts.first().toObject()), QString("张子涵"));
}

// Enter in the field before the typing pause has run out searches at once;
// it opens nothing, no hit being there yet.
void TestSearchForm::enterSearchesAtOnce()
{
    QLineEdit field;
    SearchForm form;
    // Key presses on the field are handled by the form from here on, which lets Enter below reach
    // the search.
    form.watchKeys(&field);
    QSignalSpy chosen(&form, &SearchForm::studentSelected);
    form.show();
    m_server->clearRequests();
    QCOMPARE(form.setSearchText("张子涵"), 0);
    QTest::keyClick(&field, Qt::Key_Return);
    // Enter stops the pending wait as well as searching, so the timer cannot send the same word a
    // second time; requestsFor below sees exactly 2.
    QVERIFY(!form.findChild<QTimer *>("debounceTimer")->isActive());
    QCOMPARE(labelText(form, "labelClass"), QString("班级：正在搜索\"张子涵\"..."));
    QVERIFY(form.helper()->studentRequestId > 0 && form.helper()->contactRequestId > 0);
    QTRY_COMPARE(labelText(form, "labelClass"), QString("班级：全部结果(1)"));
    QCOMPARE(requestsFor("张子涵"), 2);
    QVERIFY(form.isVisible());
    QVERIFY(chosen.isEmpty());
}

void TestSearchForm::searchedWordAtItsLimits_data()
{
    QTest::addColumn<QString>("word");
    // 2,000 copies of one character, far wider than the popup.
    QTest::newRow("2,000 characters") << QString(2000, QChar(0x5F20));
    QTest::newRow("markup") << QStringLiteral("<h1>张子涵</h1><img src=\"x\">");
}

// However long or odd the word, the popup keeps its width and shows the word
// as typed, cut with an ellipsis where it runs out of room.
void TestSearchForm::searchedWordAtItsLimits()
{
    QFETCH(QString, word);
    QLineEdit field;
    SearchForm form;
    form.watchKeys(&field);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QSize size = form.size();
    QCOMPARE(form.setSearchText(word), 0);
    QTest::keyClick(&field, Qt::Key_Return);
    auto *label = form.findChild<QLabel *>("labelClass");
    QVERIFY(label->text().startsWith(QStringLiteral("班级：正在搜索")));
    // Plain text makes the markup row show its tags literally instead of rendering a heading or an
    // image.
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QVERIFY(form.minimumSizeHint().width() <= size.width());
    // laid out as the next pass of the loop would, before the answer comes
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QVERIFY(label->isVisible());
    QVERIFY(QFontMetrics(label->font()).horizontalAdvance(label->text()) <= label->contentsRect().width());
    QVERIFY(label->mapTo(&form, label->rect().topRight()).x() < form.width());
    QTRY_VERIFY(!label->text().contains(QStringLiteral("正在搜索")));
    // The answer replaces the label text; the popup must still be the same size it had before the
    // search.
    QCOMPARE(form.size(), size);
}

void TestSearchForm::wordLength_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("searched");
    // One Latin letter is too short to search, while a single CJK character is enough; in both
    // cases the sections show exactly when a search went out.
    QTest::newRow("one Latin letter") << "z" << false;
    QTest::newRow("two Latin letters") << "zz" << true;
    QTest::newRow("one CJK character") << "张" << true;
}

void TestSearchForm::wordLength()
{
    QFETCH(QString, word);
    QFETCH(bool, searched);
    SearchForm form;
    QCOMPARE(form.setSearchText(word), 0);
    form.onSearch();
    QCOMPARE(form.helper()->studentRequestId > 0, searched);
    QCOMPARE(form.helper()->contactRequestId > 0, searched);
    QCOMPARE(sectionShown(form, "frameClass"), searched);
    QCOMPARE(sectionShown(form, "frameWX"), searched);
    // Leave no request under way for the next case.
    QTRY_VERIFY(form.helper()->studentRequestId == -1 && form.helper()->contactRequestId == -1);
}

void TestSearchForm::emptyTextClears()
{
    SearchForm form;
    searchAndWait(form, "张子涵");
    QCOMPARE(rows(form, "frameStudent").size(), 1);
    QCOMPARE(rows(form, "frameContacts").size(), 1);

    // An empty text returns -1 and clears both sections and their rows at once, without waiting
    // for the timer.
    QCOMPARE(form.setSearchText(""), -1);
    QVERIFY(!sectionShown(form, "frameClass"));
    QVERIFY(!sectionShown(form, "frameWX"));
    QCOMPARE(rows(form, "frameStudent").size(), 0);
    QCOMPARE(rows(form, "frameContacts").size(), 0);

    // A wait still running from earlier typing finds the empty text.
    auto *timer = form.findChild<QTimer *>("debounceTimer");
    QCOMPARE(form.setSearchText("刘一诺"), 0);
    QCOMPARE(form.setSearchText(""), -1);
    // Clearing leaves the earlier wait running. When it fires it finds the empty text, starts no
    // request, and sends nothing for 刘一诺.
    QVERIFY(timer->isActive());
    QTRY_VERIFY(!timer->isActive());
    QCOMPARE(form.helper()->studentRequestId, -1);
    QCOMPARE(form.helper()->contactRequestId, -1);
    QVERIFY(!sectionShown(form, "frameClass"));
    QCOMPARE(requestsFor("刘一诺"), 0);
}

void TestSearchForm::hitsInTwoSections()
{
    SearchForm form;
    // 全部 is the mode chosen by default, which is why both sections appear.
    QVERIFY(button(form, "btnAll")->isChecked());
    searchAndWait(form, "张子涵");
    QVERIFY(sectionShown(form, "frameClass"));
    QVERIFY(sectionShown(form, "frameWX"));
    QCOMPARE(labelText(form, "labelClass"), QString("班级：全部结果(1)"));
    QCOMPARE(labelText(form, "labelWX"), QString("微信：全部结果(1)"));

    const QList<SearchItemForm *> students = rows(form, "frameStudent");
    QCOMPARE(students.size(), 1);
    QCOMPARE(students.first()->type(), int(SearchItemForm::Student));
    QCOMPARE(students.first()->text(), QString("张子涵(200101)\n班级ID: 3101\n班级: 初二（3）班 数学提高班"));
    // The tool tip holds the whole row text, so a row cut short on screen still shows everything
    // on hover.
    QCOMPARE(students.first()->findChild<QWidget *>("frameContent")->toolTip(), students.first()->text());

    const QList<SearchItemForm *> contacts = rows(form, "frameContacts");
    QCOMPARE(contacts.size(), 1);
    QCOMPARE(contacts.first()->type(), int(SearchItemForm::Contact));
    QCOMPARE(contacts.first()->text(), QString("张子涵妈妈\n备注: 初二3班 张子涵家长"));
    QCOMPARE(contacts.first()->findChild<QWidget *>("frameContent")->toolTip(),
             QString("张子涵妈妈\n备注: 初二3班 张子涵家长"));
    // With a single hit there is no 查看更多 button in the section.
    QCOMPARE(moreButton(form, "frameStudent"), nullptr);

    // A contact without a remark shows the nickname alone.
    searchAndWait(form, "刘一诺");
    QCOMPARE(rows(form, "frameContacts").size(), 1);
    QCOMPARE(rows(form, "frameContacts").first()->text(), QString("刘一诺"));
}

void TestSearchForm::moreButtonAndPaging_data()
{
    QTest::addColumn<QByteArray>("container");
    QTest::addColumn<QString>("moreName");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("total");
    QTest::newRow("students") << QByteArray("frameStudent") << "btnMoreClass" << "btnClass" << kExtraStudents;
    QTest::newRow("contacts") << QByteArray("frameContacts") << "btnMoreWX" << "btnWX" << kExtraContacts;
}

void TestSearchForm::moreButtonAndPaging()
{
    QFETCH(QByteArray, container);
    QFETCH(QString, moreName);
    QFETCH(QString, mode);
    QFETCH(int, total);
    SearchForm form;
    form.show();
    searchAndWait(form, "测试学员");
    // In the 全部 mode a section shows 3 rows, and a 查看更多 button appears when more hits exist.
    QCOMPARE(rows(form, container).size(), 3);
    QPushButton *more = moreButton(form, container);
    QVERIFY(more);
    QCOMPARE(more->objectName(), moreName);
    QCOMPARE(more->text(), QString("查看更多"));

    // 查看更多 switches to the single section and searches again in it.
    const int studentsBefore = requestCount(kStudentPath);
    const int contactsBefore = requestCount(kContactsPath);
    QTest::mouseClick(more, Qt::LeftButton);
    QVERIFY(button(form, mode.toLatin1())->isChecked());
    QTRY_VERIFY(form.helper()->studentRequestId == -1 && form.helper()->contactRequestId == -1
                && !rows(form, container).isEmpty());
    const bool students = mode == "btnClass";
    QCOMPARE(requestCount(kStudentPath), studentsBefore + (students ? 1 : 0));
    QCOMPARE(requestCount(kContactsPath), contactsBefore + (students ? 0 : 1));
    QVERIFY(!sectionShown(form, students ? "frameWX" : "frameClass"));
    // A single-section search shows the first 20 rows. With a total of 45, for example, the loop
    // below would see 20, then 40, then 45.
    QCOMPARE(rows(form, container).size(), qMin(total, 20));
    QCOMPARE(moreButton(form, container), nullptr);

    // Scrolling to the end builds the next rows from the list already received.
    const int sent = requestCount(kStudentPath) + requestCount(kContactsPath);
    while (rows(form, container).size() < total) {
        const int shown = rows(form, container).size();
        QScrollBar *bar = form.findChild<QScrollArea *>("scrollArea")->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        // Checked right after setValue with no wait, so the next rows must be built while the
        // scroll value changes, within the same call.
        bar->setValue(bar->maximum());
        QCOMPARE(rows(form, container).size(), qMin(total, shown + 20));
    }
    // Paging only builds rows from the list already received; no further request may have been
    // sent.
    QCOMPARE(requestCount(kStudentPath) + requestCount(kContactsPath), sent);
}

void TestSearchForm::withoutMessenger()
{
    // With the messenger signed out, the 全部 and 微信 choices are hidden and 班级 is chosen, so only
    // the student path is searched.
    user()->matrixLoggedIn = false;
    SearchForm form;
    QVERIFY(button(form, "btnAll")->isHidden());
    QVERIFY(button(form, "btnWX")->isHidden());
    QVERIFY(!button(form, "btnClass")->isHidden());
    QVERIFY(button(form, "btnClass")->isChecked());
    m_server->clearRequests();
    searchAndWait(form, "张子涵");
    QCOMPARE(requestCount(kStudentPath), 1);
    QCOMPARE(requestCount(kContactsPath), 0);
    QVERIFY(!sectionShown(form, "frameWX"));
    QCOMPARE(rows(form, "frameStudent").size(), 1);

    // The messenger signs in later: 全部 appears and is chosen, which searches
    // both sources again.
    form.setMatrixEnabled(true);
    QVERIFY(!button(form, "btnAll")->isHidden());
    QVERIFY(!button(form, "btnWX")->isHidden());
    QVERIFY(button(form, "btnAll")->isChecked());
    QTRY_COMPARE(labelText(form, "labelWX"), QString("微信：全部结果(1)"));
    // The requests were cleared before the search above, so this count of 1 is the one contact
    // search caused by switching to 全部.
    QCOMPARE(requestCount(kContactsPath), 1);
}

void TestSearchForm::supersededReplyIgnored()
{
    KivNetwork *network = Application::instance()->network();
    QList<int> replies;
    QObject watch;
    // The watch object is the connection's context, so this recorder is disconnected when watch
    // goes out of scope at the end of the test.
    connect(network, &KivNetwork::httpRawReply, &watch, [&replies](int, int id, const QByteArray &) { replies << id; });

    SearchHelper helper(network);
    int finished = 0;
    connect(&helper, &SearchHelper::searchStudentFinished, this, [&finished] { ++finished; });
    const int id = helper.searchStudent(user(), "张子涵");
    QVERIFY(id > 0);
    // Clearing the id marks the request as no longer wanted. Its raw reply still arrives, but the
    // helper must not emit searchStudentFinished for it, so finished stays 0.
    helper.studentRequestId = -1;
    QTRY_VERIFY(replies.contains(id));
    QCOMPARE(finished, 0);

    // In the form: typing again drops the replies to the search under way.
    SearchForm form;
    QCOMPARE(form.setSearchText("张子涵"), 0);
    form.onSearch();
    const int first = form.helper()->studentRequestId;
    const int firstContacts = form.helper()->contactRequestId;
    QVERIFY(first > 0 && firstContacts > 0);
    QStringList atLateReply; // the sections when each late reply had been handled
    // The form's helper connected to the network before this lambda, so each late reply is
    // recorded after the form has already handled it.
    connect(network, &KivNetwork::httpRawReply, &form, [&](int, int id, const QByteArray &) {
        if (id == first || id == firstContacts)
            atLateReply << QString("%1 %2 %3 %4")
                               .arg(rows(form, "frameStudent").size())
                               .arg(rows(form, "frameContacts").size())
                               .arg(labelText(form, "labelClass").contains("正在搜索"))
                               .arg(labelText(form, "labelWX").contains("正在搜索"));
    });
    QCOMPARE(form.setSearchText("刘一诺"), 0);
    // Both late replies, student and contact, leave the sections empty and both labels still on
    // "正在搜索": the form dropped them once the text had changed.
    QTRY_COMPARE(atLateReply, (QStringList{"0 0 1 1", "0 0 1 1"}));
    // The newer text is searched once its wait is over.
    QTRY_COMPARE(labelText(form, "labelClass"), QString("班级：全部结果(1)"));
    QCOMPARE(rowTexts(rows(form, "frameStudent")), QStringList{"刘一诺(200102)"});
}

void TestSearchForm::failedReply()
{
    // The demo server refuses this key, so the student search fails and the section shows the
    // expiry message with no rows.
    user()->apiKey = "ak-expired";
    SearchForm form;
    searchAndWait(form, "张子涵");
    QCOMPARE(labelText(form, "labelClass"), QString("班级：登录已过期，请重新登录"));
    QCOMPARE(rows(form, "frameStudent").size(), 0);
    QVERIFY(sectionShown(form, "frameClass"));
    // The contact search does not depend on the key.
    QCOMPARE(labelText(form, "labelWX"), QString("微信：全部结果(1)"));
}

void TestSearchForm::noUser()
{
    // With teacherId 0 the application has no user info, as the check below confirms.
    user()->teacherId = 0; // not signed in: the application has no user
    QVERIFY(!Application::instance()->userInfo());
    SearchForm form;
    m_server->clearRequests();
    QCOMPARE(form.setSearchText("张子涵"), 0);
    form.onSearch();
    // The failure text appears as soon as onSearch runs, and no request is left under way, as both
    // ids stay -1.
    QCOMPARE(labelText(form, "labelClass"), QString("班级：查找失败，请稍后重试!"));
    QVERIFY(sectionShown(form, "frameClass"));
    QCOMPARE(form.helper()->studentRequestId, -1);
    QCOMPARE(form.helper()->contactRequestId, -1);
}

SHELL_FORMS_TEST_MAIN_WITH_DATA(TestSearchForm, addPupils)

#include "tst_searchform.moc"
