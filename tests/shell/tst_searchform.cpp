#include "ShellFormsApp.h"

#include "Deployment.h"
#include "EngineBrowser.h"
#include "ImageViewForm.h"
#include "KivNetwork.h"
#include "MainSearchForm.h"
#include "SearchForm.h"
#include "SearchHelper.h"
#include "SearchItemForm.h"
#include "UserInfo.h"
#include "WebView.h"

#include <algorithm>

#include <QButtonGroup>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>
#include <QUrlQuery>

namespace {
const char kStudentPath[] = "/api/crm/counselor/searchstudent";
const char kContactsPath[] = "/api/matrix/searchcontacts";
const int kExtraStudents = 25;
const int kExtraContacts = 4;

// The demo school with more pupils and contacts named "测试学员..", enough
// to page through.
void addPupils(QJsonObject &school)
{
    QJsonArray students = school.value("students").toArray();
    for (int i = 1; i <= kExtraStudents; ++i) {
        students.append(QJsonObject{{"stu_id", 300000 + i},
                                    {"class_id", 4000 + i},
                                    {"stu_name", QString("测试学员%1").arg(i, 2, 10, QChar('0'))},
                                    {"class_name", "测试班"},
                                    {"phone", QString("139000%1").arg(i, 5, 10, QChar('0'))}});
    }
    school.insert("students", students);
    QJsonArray contacts = school.value("contacts").toArray();
    for (int i = 1; i <= kExtraContacts; ++i) {
        contacts.append(QJsonObject{{"nickname", QString("测试学员家长%1").arg(i)},
                                    {"username", QString("wxid_test_%1").arg(i)},
                                    {"display_name", ""},
                                    {"head_img_url", "{base}/media/head06.png"}});
    }
    school.insert("contacts", contacts);
}

QList<SearchItemForm *> rows(SearchForm &form, const char *container)
{
    QList<SearchItemForm *> list;
    QLayout *layout = form.findChild<QWidget *>(container)->layout();
    for (int i = 0; i < layout->count(); ++i) {
        if (auto *row = qobject_cast<SearchItemForm *>(layout->itemAt(i)->widget()))
            list << row;
    }
    return list;
}

QPushButton *moreButton(SearchForm &form, const char *container)
{
    QLayout *layout = form.findChild<QWidget *>(container)->layout();
    for (int i = 0; i < layout->count(); ++i) {
        if (auto *button = qobject_cast<QPushButton *>(layout->itemAt(i)->widget()))
            return button;
    }
    return nullptr;
}

QString labelText(QWidget &form, const char *name)
{
    return form.findChild<QLabel *>(name)->text();
}

QPushButton *button(QWidget &form, const char *name)
{
    return form.findChild<QPushButton *>(name);
}

bool sectionShown(SearchForm &form, const char *frame)
{
    return !form.findChild<QWidget *>(frame)->isHidden();
}

QStringList formOf(const QJsonObject &request)
{
    QStringList fields;
    for (const QJsonValue &pair : request.value("form").toArray())
        fields << pair.toArray().at(0).toString() + "=" + pair.toArray().at(1).toString();
    return fields;
}

QString contactWord(const QJsonObject &request)
{
    return QJsonDocument::fromJson(DemoServer::field(request, "params").toUtf8()).object().value("word").toString();
}

QStringList rowTexts(const QList<SearchItemForm *> &list)
{
    QStringList texts;
    for (SearchItemForm *row : list)
        texts << row->text().section('\n', 0, 0);
    return texts;
}
} // namespace

class TestSearchForm : public QObject
{
    Q_OBJECT
public:
    TestSearchForm(DemoServer *server, Login *login) : m_server(server), m_login(login) {}

private slots:
    void init();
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
    void studentClick();
    void contactClick();
    void keysMoveThroughHits();
    void ctrlTabChoosesSection_data();
    void ctrlTabChoosesSection();
    void keysWhileHitsArrive();
    void keysOnHitsNotYetPlaced();
    void contactScriptKeepsAccountText();
    void contactAvatar_data();
    void contactAvatar();
    void studentRow();
    void namesShowAsTyped_data();
    void namesShowAsTyped();
    void studentPage();
    void studentChosenBeforeBrowser();

private:
    UserInfo *user() { return m_login->userInfo(); }
    int requestCount(const char *path) const { return m_server->requests(path).size(); }
    // The student and contact searches recorded for a word.
    int requestsFor(const QString &word) const;
    // Searches in the form as the teacher would and waits for both sections.
    void searchAndWait(SearchForm &form, const QString &word);

    DemoServer *m_server;
    Login *m_login;
};

void TestSearchForm::init()
{
    // Every case starts with the demo teacher as the sign-in left it.
    UserInfo *u = user();
    u->teacherId = DemoServer::teacherId();
    u->apiKey = "ak-10086-5d2c8e41";
    u->matrixLoggedIn = true;
    u->matrixDataLoaded = false;
}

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

void TestSearchForm::searchAndWait(SearchForm &form, const QString &word)
{
    QCOMPARE(form.setSearchText(word), 0);
    form.onSearch();
    QTRY_VERIFY(form.helper()->studentRequestId == -1 && form.helper()->contactRequestId == -1);
}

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
    const SearchItem item = SearchItem::fromJson(QJsonDocument::fromJson(json).object());
    QCOMPARE(item.stu_id, stuId);
    QCOMPARE(item.class_id, classId);
    QCOMPARE(item.stu_name, name);
}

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
    QCOMPARE(helper.studentRequestId, id);
    QTRY_COMPARE(finished.size(), 1);
    QVERIFY(finished.first() >= 0);
    QCOMPARE(helper.studentRequestId, -1);
    const QJsonArray sent = m_server->requests(kStudentPath);
    QCOMPARE(sent.size(), 1);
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
    QCOMPARE(sent.first().toObject().value("body").toString(),
             QString("params=%7B%22teacher_id%22%3A10086%2C%22word%22%3A%22zzh_mama%22%7D"));
}

void TestSearchForm::helperRefusals()
{
    SearchHelper helper(Application::instance()->network());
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
    form.watchKeys(&field);
    QSignalSpy chosen(&form, &SearchForm::studentSelected);
    form.show();
    m_server->clearRequests();
    QCOMPARE(form.setSearchText("张子涵"), 0);
    QTest::keyClick(&field, Qt::Key_Return);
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
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QVERIFY(form.minimumSizeHint().width() <= size.width());
    // laid out as the next pass of the loop would, before the answer comes
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QVERIFY(label->isVisible());
    QVERIFY(QFontMetrics(label->font()).horizontalAdvance(label->text()) <= label->contentsRect().width());
    QVERIFY(label->mapTo(&form, label->rect().topRight()).x() < form.width());
    QTRY_VERIFY(!label->text().contains(QStringLiteral("正在搜索")));
    QCOMPARE(form.size(), size);
}

void TestSearchForm::wordLength_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("searched");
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

    QCOMPARE(form.setSearchText(""), -1);
    QVERIFY(!sectionShown(form, "frameClass"));
    QVERIFY(!sectionShown(form, "frameWX"));
    QCOMPARE(rows(form, "frameStudent").size(), 0);
    QCOMPARE(rows(form, "frameContacts").size(), 0);

    // A wait still running from earlier typing finds the empty text.
    auto *timer = form.findChild<QTimer *>("debounceTimer");
    QCOMPARE(form.setSearchText("刘一诺"), 0);
    QCOMPARE(form.setSearchText(""), -1);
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
    QCOMPARE(students.first()->findChild<QWidget *>("frameContent")->toolTip(), students.first()->text());

    const QList<SearchItemForm *> contacts = rows(form, "frameContacts");
    QCOMPARE(contacts.size(), 1);
    QCOMPARE(contacts.first()->type(), int(SearchItemForm::Contact));
    QCOMPARE(contacts.first()->text(), QString("张子涵妈妈\n备注: 初二3班 张子涵家长"));
    QCOMPARE(contacts.first()->findChild<QWidget *>("frameContent")->toolTip(),
             QString("张子涵妈妈\n备注: 初二3班 张子涵家长"));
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
    QCOMPARE(rows(form, container).size(), qMin(total, 20));
    QCOMPARE(moreButton(form, container), nullptr);

    // Scrolling to the end builds the next rows from the list already received.
    const int sent = requestCount(kStudentPath) + requestCount(kContactsPath);
    while (rows(form, container).size() < total) {
        const int shown = rows(form, container).size();
        QScrollBar *bar = form.findChild<QScrollArea *>("scrollArea")->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        QCOMPARE(rows(form, container).size(), qMin(total, shown + 20));
    }
    QCOMPARE(requestCount(kStudentPath) + requestCount(kContactsPath), sent);
}

void TestSearchForm::withoutMessenger()
{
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
    QCOMPARE(requestCount(kContactsPath), 1);
}

void TestSearchForm::supersededReplyIgnored()
{
    KivNetwork *network = Application::instance()->network();
    QList<int> replies;
    QObject watch;
    connect(network, &KivNetwork::httpRawReply, &watch, [&replies](int, int id, const QByteArray &) { replies << id; });

    SearchHelper helper(network);
    int finished = 0;
    connect(&helper, &SearchHelper::searchStudentFinished, this, [&finished] { ++finished; });
    const int id = helper.searchStudent(user(), "张子涵");
    QVERIFY(id > 0);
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
    connect(network, &KivNetwork::httpRawReply, &form, [&](int, int id, const QByteArray &) {
        if (id == first || id == firstContacts)
            atLateReply << QString("%1 %2 %3 %4")
                               .arg(rows(form, "frameStudent").size())
                               .arg(rows(form, "frameContacts").size())
                               .arg(labelText(form, "labelClass").contains("正在搜索"))
                               .arg(labelText(form, "labelWX").contains("正在搜索"));
    });
    QCOMPARE(form.setSearchText("刘一诺"), 0);
    QTRY_COMPARE(atLateReply, (QStringList{"0 0 1 1", "0 0 1 1"}));
    // The newer text is searched once its wait is over.
    QTRY_COMPARE(labelText(form, "labelClass"), QString("班级：全部结果(1)"));
    QCOMPARE(rowTexts(rows(form, "frameStudent")), QStringList{"刘一诺(200102)"});
}

void TestSearchForm::failedReply()
{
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
    user()->teacherId = 0; // not signed in: the application has no user
    QVERIFY(!Application::instance()->userInfo());
    SearchForm form;
    m_server->clearRequests();
    QCOMPARE(form.setSearchText("张子涵"), 0);
    form.onSearch();
    QCOMPARE(labelText(form, "labelClass"), QString("班级：查找失败，请稍后重试!"));
    QVERIFY(sectionShown(form, "frameClass"));
    QCOMPARE(form.helper()->studentRequestId, -1);
    QCOMPARE(form.helper()->contactRequestId, -1);
}

void TestSearchForm::studentClick()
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

void TestSearchForm::keysMoveThroughHits()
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

void TestSearchForm::ctrlTabChoosesSection_data()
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

void TestSearchForm::ctrlTabChoosesSection()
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

void TestSearchForm::keysOnHitsNotYetPlaced()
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

void TestSearchForm::keysWhileHitsArrive()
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

void TestSearchForm::contactClick()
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

void TestSearchForm::contactScriptKeepsAccountText()
{
    SearchForm form;
    SearchItem item;
    item.username = "wx\"); alert(1); (\"\\";
    form.onItemFormClick(SearchItemForm::Contact, &item);
    QCOMPARE(form.takePendingScript(), QString("window.topBar.cppContactClick(\"wx\\\"); alert(1); (\\\"\\\\\")"));
}

void TestSearchForm::contactAvatar_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("failed");
    QTest::newRow("picture") << "/media/head03.png" << false;
    QTest::newRow("missing picture") << "/media/nobody.png" << true;
    QTest::newRow("no address") << "" << true;
}

void TestSearchForm::contactAvatar()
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

void TestSearchForm::studentRow()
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

void TestSearchForm::namesShowAsTyped_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::newRow("student with a link") << int(SearchItemForm::Student) << "<a href=\"https://example.org\">张</a>";
    QTest::newRow("contact with a picture") << int(SearchItemForm::Contact) << "<img src=\"x.png\">妈妈";
    QTest::newRow("contact with a line") << int(SearchItemForm::Contact) << "<b>一</b>&amp;<hr>";
}

// Names from the server are shown, and told in the tool tip, as typed.
void TestSearchForm::namesShowAsTyped()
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
}

void TestSearchForm::studentPage()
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

void TestSearchForm::studentChosenBeforeBrowser()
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

SHELL_FORMS_TEST_MAIN_WITH_DATA(TestSearchForm, addPupils)

#include "tst_searchform.moc"
