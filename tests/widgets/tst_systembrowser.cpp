#include <QtTest>
#include <QTemporaryDir>

#include "MessageBoxAnswer.h"
#include "SystemBrowser.h"

// A desktop with no browser to open an address: the teacher is told so,
// with the address to open by hand, once the caller has returned.
class TestSystemBrowser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void noBrowserIsTold();

private:
    QTemporaryDir m_emptyPath;
};

void TestSystemBrowser::initTestCase()
{
    // no xdg-open and no browser on the path, none named in the environment
    QVERIFY(m_emptyPath.isValid());
    qputenv("PATH", QFile::encodeName(m_emptyPath.path()));
    qunsetenv("BROWSER");
    qunsetenv("DEFAULT_BROWSER");
}

void TestSystemBrowser::noBrowserIsTold()
{
    const QUrl help(QStringLiteral("https://help.pavik.example/teacher/guide/questions-and-answers?from=pavik"));
    MessageBoxAnswer answer(QStringLiteral("确定"));
    QVERIFY(!SystemBrowser::open(help));
    // not while the caller still runs
    QVERIFY(answer.texts.isEmpty());
    QTRY_VERIFY(answer.answered);
    QCOMPARE(answer.title, QStringLiteral("提示"));
    QVERIFY2(answer.text.startsWith(QStringLiteral("无法打开系统浏览器")), qPrintable(answer.text));
    QVERIFY2(answer.text.endsWith(help.toString()), qPrintable(answer.text));
    QCOMPARE(answer.buttons, QStringList{QStringLiteral("确定")});
}

QTEST_MAIN(TestSystemBrowser)
#include "tst_systembrowser.moc"
