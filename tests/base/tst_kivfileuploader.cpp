/*
 * Qt Test cases for KivFileUploader. Going by what these tests check, it signs a POST to a list
 * service with the KivAppInfo key and reads a JSON list of upload targets. It then sends the file
 * to the targets in order until one accepts it, and emits finished with id, success flag and the
 * accepted target's asurl. HttpFixture servers play both the list service and the targets,
 * recording requests so the cases can check bodies, parameters, methods and headers.
 * signatureValid does the service's side of the signature check, and one small file written in
 * initTestCase serves every case.
 */
#include "DemoServer.h"
#include "HttpFixture.h"
#include "KivAppInfo.h"
#include "KivFileUploader.h"
#include "KivUtils.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Key handed to KivAppInfo; the fixture checks signatures against it.
const char kKey[] = "abcde.fghij";

// The server side of the signature: Base64 of "md5hex(key&t)&t".
bool signatureValid(const QString &sign, const QString &key)
{
    const QString plain = QString::fromLatin1(QByteArray::fromBase64(sign.toLatin1()));
    // Index 32 is the length of an MD5 hex digest, so the text before '&' must be exactly one
    // digest.
    const int amp = plain.indexOf('&');
    if (amp != 32)
        return false;
    const QString t = plain.mid(amp + 1);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // A timestamp more than 60 seconds away from now is rejected, so a missing or unparsable t
    // fails.
    if (qAbs(now - t.toLongLong()) > 60)
        return false;
    const QByteArray expected =
        QCryptographicHash::hash((key + "&" + t).toUtf8(), QCryptographicHash::Md5).toHex();
    return plain.left(amp).toLatin1() == expected;
}
} // namespace

class TstKivFileUploader : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void secondTargetAfterFirstFails();
    void failures_data();
    void failures();
    void targetAnswer_data();
    void targetAnswer();
    void dstPathLayout();
    void demoUploadService();

private:
    // The directory lives as long as the test object, so the file stays for every case.
    QTemporaryDir m_dir;
    QString m_file;
};

// Writes the 9 bytes "zip-bytes", the total the demo case looks for in its progress signals.
void TstKivFileUploader::initTestCase()
{
    m_file = m_dir.filePath("dump.zip");
    QFile file(m_file);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("zip-bytes");
}

void TstKivFileUploader::secondTargetAfterFirstFails()
{
    HttpFixture targets;
    targets.post("/broken", [](const httplib::Request &, httplib::Response &res) {
        res.status = 500;
    });
    targets.put("/good", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("ok", "text/plain");
    });
    QVERIFY(targets.start());

    HttpFixture service;
    // Two targets: the first uses the default method, POST, and answers 500; the second uses PUT
    // and carries an extra header.
    const std::string list = QJsonDocument(QJsonObject{
        {"stat", 1},
        {"data", QJsonArray{
            QJsonObject{{"asurl", "http://cdn.example/first.zip"}, {"host", targets.url("/broken")}},
            QJsonObject{{"asurl", "http://cdn.example/second.zip"}, {"method", "put"},
                        {"host", targets.url("/good")},
                        {"header", QJsonObject{{"X-Upload-Token", "t0k"}}}}}}})
        .toJson().toStdString();
    service.post("/serverlist", [list](const httplib::Request &req, httplib::Response &res) {
        // The list is served only to a correctly signed request, and 403 otherwise.
        if (!signatureValid(QString::fromStdString(req.get_param_value("sign")), kKey)) {
            res.status = 403;
            return;
        }
        res.set_content(list, "application/json");
    });
    QVERIFY(service.start());

    // The appid given here must come back as a request parameter, checked below.
    KivAppInfo info("pavik", "4.4.5.0", 5368824, QString(), 1000045, kKey,
                    service.url("/serverlist"));
    KivFileUploader uploader(&info);
    QSignalSpy spy(&uploader, &KivFileUploader::finished);
    const int id = uploader.uploadFile(m_file);
    QCOMPARE(id, 1);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), id);
    QCOMPARE(spy.at(0).at(1).toBool(), true);
    // The URL reported is the asurl of the target that accepted, not of the one tried first.
    QCOMPARE(spy.at(0).at(2).toString(), QString("http://cdn.example/second.zip"));

    const auto lookup = service.requests().first();
    // The body of the list request begins with the sign parameter.
    QCOMPARE(lookup.body.left(5), QByteArray("sign="));
    QCOMPARE(lookup.params.value("appid"), QString("1000045"));
    const QString dst = lookup.params.value("dstPath");
    // dstPath starts with the app name, today's date as yyyy/MM/dd and the device id. It contains
    // the file's hashId followed by '_' and keeps the .zip extension.
    QVERIFY2(dst.startsWith("pavik/" + QDate::currentDate().toString("yyyy/MM/dd/") + info.deviceId
                            + "/"), qPrintable(dst));
    QVERIFY(dst.contains("/" + hashId(m_file) + "_"));
    QVERIFY(dst.endsWith(".zip"));

    const auto sent = targets.requests();
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.at(0).path, QString("/broken"));
    QCOMPARE(sent.at(0).method, QString("POST"));
    QCOMPARE(sent.at(1).method, QString("PUT"));
    QCOMPARE(sent.at(1).body, QByteArray("zip-bytes"));
    // Header names reach the server lowercased, and the target's header object is sent on as
    // request headers.
    QCOMPARE(sent.at(1).headers.value("x-upload-token"), QString("t0k"));

    // Ids keep counting.
    QCOMPARE(uploader.uploadFile(m_file), 2);
    QTRY_COMPARE(spy.count(), 2);
}

void TstKivFileUploader::failures_data()
{
    // Rows give the list status, the list body, whether the file is missing, the message expected
    // and how many target requests are expected.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<bool>("missingFile");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("transfers");

    // TARGET is replaced by the fixture's target URL in failures().
    const QByteArray failing = R"({"stat":true,"data":[{"asurl":"a","host":"TARGET"}]})";
    // The rows expecting "test" as the message are those where the list request itself gets an
    // HTTP error: 404, or 403 for a bad signature. The other rows expect an empty message.
    QTest::newRow("list 404") << 404 << QByteArray("{}") << false << "test" << 0;
    QTest::newRow("bad signature") << 200 << failing << false << "test" << 0;
    QTest::newRow("stat 0") << 200 << QByteArray(R"({"stat":0,"data":[{"host":"x"}]})") << false
                            << "" << 0;
    QTest::newRow("no targets") << 200 << QByteArray(R"({"stat":1,"data":[]})") << false << "" << 0;
    QTest::newRow("not json") << 200 << QByteArray("<html>") << false << "" << 0;
    // The only target answers 503, so exactly one transfer is tried and the upload fails.
    QTest::newRow("only target fails") << 200 << failing << false << "" << 1;
    // A missing file is caught before any transfer, though uploadFile still returns an id.
    QTest::newRow("file missing") << 200 << failing << true << "" << 0;
}

void TstKivFileUploader::failures()
{
    QFETCH(int, status);
    QFETCH(QByteArray, list);
    QFETCH(bool, missingFile);
    QFETCH(QString, error);
    QFETCH(int, transfers);

    HttpFixture targets;
    targets.post("/target", [](const httplib::Request &, httplib::Response &res) {
        res.status = 503;
    });
    QVERIFY(targets.start());
    HttpFixture service;
    const std::string body = list.replace("TARGET", targets.url("/target").toUtf8()).toStdString();
    // For the bad-signature row the fixture checks against another key, so every sign is refused
    // with 403.
    const QString key = QString(QTest::currentDataTag()) == QLatin1String("bad signature")
        ? "other.key00" : kKey;
    service.post("/serverlist", [status, body, key](const httplib::Request &req,
                                                    httplib::Response &res) {
        res.status = signatureValid(QString::fromStdString(req.get_param_value("sign")), key)
            ? status : 403;
        res.set_content(body, "application/json");
    });
    QVERIFY(service.start());

    KivAppInfo info("pavik", "4.4.5.0", 5368824, QString(), 1000045, kKey,
                    service.url("/serverlist"));
    KivFileUploader uploader(&info);
    QSignalSpy spy(&uploader, &KivFileUploader::finished);
    QVERIFY(uploader.uploadFile(missingFile ? m_dir.filePath("gone.zip") : m_file) > 0);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(1).toBool(), false);
    QCOMPARE(spy.at(0).at(2).toString(), error);
    QCOMPARE(targets.requestCount(), transfers);
    // No second finished follows the failure.
    QTest::qWait(50);
    QCOMPARE(spy.count(), 1);
}

void TstKivFileUploader::targetAnswer_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("success");

    // An empty or non-JSON answer, or stat 1, counts as accepted; stat 0, status false or status 0
    // marks failure.
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("stat 1") << QByteArray(R"({"stat":1,"url":"u"})") << true;
    QTest::newRow("not json") << QByteArray("OK") << true;
    QTest::newRow("stat 0") << QByteArray(R"({"stat":0,"msg":"上传凭证无效"})") << false;
    QTest::newRow("status false") << QByteArray(R"({"status":false,"msg":"服务器繁忙"})") << false;
    QTest::newRow("status 0") << QByteArray(R"({"status":0})") << false;
}

// A target that answers 200 with an envelope saying it failed did not take
// the file: the upload is reported failed (the caller keeps the file).
void TstKivFileUploader::targetAnswer()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, success);

    HttpFixture targets;
    const std::string body = answer.toStdString();
    targets.post("/target", [body](const httplib::Request &, httplib::Response &res) {
        res.status = 200;
        res.set_content(body, "application/json");
    });
    QVERIFY(targets.start());
    HttpFixture service;
    const std::string list =
        QByteArray(R"({"stat":true,"data":[{"asurl":"a","host":"TARGET"}]})")
            .replace("TARGET", targets.url("/target").toUtf8())
            .toStdString();
    service.post("/serverlist", [list](const httplib::Request &, httplib::Response &res) {
        res.status = 200;
        res.set_content(list, "application/json");
    });
    QVERIFY(service.start());

    KivAppInfo info("pavik", "4.4.5.0", 5368824, QString(), 1000045, kKey, service.url("/serverlist"));
    KivFileUploader uploader(&info);
    QSignalSpy spy(&uploader, &KivFileUploader::finished);
    QVERIFY(uploader.uploadFile(m_file) > 0);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(1).toBool(), success);
    // On success the asurl "a" is reported; on failure the message is empty.
    QCOMPARE(spy.at(0).at(2).toString(), success ? QStringLiteral("a") : QString());
    QCOMPARE(targets.requestCount(), 1);
}

void TstKivFileUploader::dstPathLayout()
{
    KivAppInfo info("pavik", "4.4.5.0", 5368824, QString(), 1000045, kKey, "http://u.example/serverlist");
    // A fixed time and id make the name predictable: the date gives yyyy/MM/dd folders, 4242
    // becomes its own folder, and 10:15:30.123 becomes 101530123 after the hash id and '_'.
    const QDateTime at(QDate(2026, 12, 8), QTime(10, 15, 30, 123));
    QCOMPARE(KivFileUploader::dstPath(info, "/tmp/dump.zip", at, 4242),
             "pavik/2026/12/08/" + info.deviceId + "/4242/" + hashId("/tmp/dump.zip")
                 + "_101530123.zip");
    // Without an extension the name still ends in the dot.
    QVERIFY(KivFileUploader::dstPath(info, "/tmp/noext", at, 1).endsWith("_101530123."));

    // A list URL with a space in the host and a port out of range is unusable, so uploadFile
    // refuses at once with -1.
    KivAppInfo invalid("pavik", "4.4.5.0", 5368824, QString(), 1000045, kKey, "http://exa mple:99999/");
    KivFileUploader uploader(&invalid);
    QCOMPARE(uploader.uploadFile(m_file), -1);
}

void TstKivFileUploader::demoUploadService()
{
    // DemoServer serves the list and the target from one process and needs its own upload key.
    DemoServer server;
    QVERIFY(server.isRunning());
    KivAppInfo info("pavik", "4.4.5.0", 5368824, QString(), 1000045, DemoServer::uploadKey(),
                    "http://" + server.hostAndPort() + "/serverlist");
    KivFileUploader uploader(&info);
    QSignalSpy spy(&uploader, &KivFileUploader::finished);
    QSignalSpy progress(&uploader, &KivFileUploader::uploadFileProgress);
    const int id = uploader.uploadFile(m_file);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), id);
    QVERIFY2(spy.at(0).at(1).toBool(), qPrintable(spy.at(0).at(2).toString()));
    const QString url = spy.at(0).at(2).toString();
    QVERIFY2(url.startsWith(server.baseUrl().toString() + "/files/pavik/"), qPrintable(url));
    QVERIFY(url.endsWith(".zip"));
    bool whole = false;
    // Every progress signal must carry this upload's id, and at least one must report 9 of 9
    // bytes, the size of the file from initTestCase.
    for (const auto &args : progress) {
        QCOMPARE(args.at(0).toInt(), id);
        whole = whole || (args.at(1).toLongLong() == 9 && args.at(2).toLongLong() == 9);
    }
    QVERIFY(whole);
}

QTEST_MAIN(TstKivFileUploader)
#include "tst_kivfileuploader.moc"
