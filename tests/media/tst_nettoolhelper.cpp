// The recording tool's uploads against the demo school: every upload goes
// through the helper's one network manager (none is made, and leaked, per
// upload), and each arrives whole with its title.

#include "Application.h"
#include "DemoServer.h"
#include "KivTestApp.h"
#include "Login.h"
#include "NetToolHelper.h"
#include "UserInfo.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TestNetToolHelper : public QObject
{
    Q_OBJECT

public:
    explicit TestNetToolHelper(DemoServer *server) : m_server(*server) {}

private slots:
    void initTestCase();
    void tenUploadsOneManager();

private:
    DemoServer &m_server;
    QTemporaryDir m_dir;
};

void TestNetToolHelper::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(Application::instance()->userInfo());
}

void TestNetToolHelper::tenUploadsOneManager()
{
    const QString take = m_dir.filePath("20250101093000.mp4");
    {
        QFile file(take);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(64 * 1024, 'v'));
    }
    NetToolHelper *net = NetToolHelper::instance();
    QVERIFY(net->urls().first().startsWith(m_server.baseUrl().toString()));
    QSignalSpy finished(net, &NetToolHelper::uploadingVideoFinished);
    for (int i = 0; i < 10; ++i)
        net->uploadVideo(take, QStringLiteral("第%1讲").arg(i + 1));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 10, 60000);
    for (const QList<QVariant> &result : finished)
        QVERIFY2(result.at(0).toBool(), qPrintable(result.at(2).toString()));

    // one manager, the helper's own, carried every upload
    QCOMPARE(net->findChildren<QNetworkAccessManager *>().size(), 1);

    const QJsonArray uploads = m_server.requests("/api/oas/video/uploadvideo");
    QCOMPARE(uploads.size(), 10);
    QStringList titles;
    for (const QJsonValue &upload : uploads) {
        titles << DemoServer::field(upload.toObject(), "title");
        bool video = false;
        for (const QJsonValue &part : upload.toObject().value("parts").toArray())
            video = video || (part.toObject().value("name") == "video" && part.toObject().value("size").toInt() == 64 * 1024);
        QVERIFY(video);
    }
    titles.sort();
    QStringList expected;
    for (int i = 0; i < 10; ++i)
        expected << QStringLiteral("第%1讲").arg(i + 1);
    expected.sort();
    QCOMPARE(titles, expected);
}

int main(int argc, char **argv)
{
    Application app(argc, argv);
    DemoServer demo;
    if (!demo.isRunning() || kivTestStartApp(app) != 0)
        return 1;
    // the endpoints are read once, when the helper is made
    const QMap<QString, QString> settings = demo.deploymentSettings();
    for (auto it = settings.begin(); it != settings.end(); ++it)
        kivTestSetting(it.key(), it.value());
    // signed in as the demo school's teacher
    static Login login(nullptr);
    login.userInfo()->teacherId = DemoServer::teacherId();
    if (!app.setUserInfo(&login))
        return 1;
    TestNetToolHelper test(&demo);
    return QTest::qExec(&test, argc, argv);
}
#include "tst_nettoolhelper.moc"
