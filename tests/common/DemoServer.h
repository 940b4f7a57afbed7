#pragma once

// Test helper: runs the demo school's back end (pavik-demo-server) on a free
// loopback port for the lifetime of one object.
//
//   DemoServer server;                 // sample data of demo/data
//   DemoServer fixture(dir);           // a test's own data directory
//   QVERIFY(server.isRunning());
//   server.baseUrl()                   // http://127.0.0.1:<port>
//   server.requests()                  // every request received, in order
//   server.requests("/api/oas/login/login")
//
// Each recorded request is an object with "seq", "method", "path", "target",
// "query" and (form bodies) "form" as arrays of [name, value] pairs in the
// order sent, "headers" (object), "body" (text) or, for multipart bodies,
// "parts" (name, fileName, contentType, size, and "text" for text parts).

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

class DemoServer
{
public:
    explicit DemoServer(const QString &dataDir = QString(), const QStringList &extraArgs = QStringList())
        : m_dataDir(dataDir), m_extraArgs(extraArgs)
    {
        if (!m_dir.isValid())
            return;
        m_port = start(0);
    }

    ~DemoServer() { stop(); }

    // The school gone from the network: its port refuses connections until
    // restart() brings it back on the same port, with its data as at the
    // first start and its request record begun afresh.
    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(3000)) {
                m_process.kill();
                m_process.waitForFinished(3000);
            }
        }
    }

    bool restart()
    {
        if (m_port <= 0)
            return false;
        stop();
        m_skip = 0;
        // the port may still be held a moment by the ended process
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            if (start(m_port) == m_port)
                return true;
            m_process.waitForFinished(200);
        }
        return false;
    }

    DemoServer(const DemoServer &) = delete;
    DemoServer &operator=(const DemoServer &) = delete;

    static QString program()
    {
#ifdef KIV_DEMO_SERVER
        return QStringLiteral(KIV_DEMO_SERVER);
#else
        return QStringLiteral("pavik-demo-server");
#endif
    }

    // The upload service's signing key that the server checks by default.
    static QString uploadKey() { return QStringLiteral("pavik.demos"); }
    // The sample account for password sign-in, and its QR token.
    static QString account() { return QStringLiteral("wangxiaowen"); }
    static QString password() { return QStringLiteral("pavik2026"); }
    static QString qrToken() { return QStringLiteral("qr-demo-7f3a9c2e"); }
    static int teacherId() { return 10086; }

    bool isRunning() const { return m_port > 0 && m_process.state() == QProcess::Running; }
    int port() const { return m_port; }
    QUrl baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port)); }
    QUrl url(const QString &path) const { return QUrl(baseUrl().toString() + path); }
    // host:port, the form the upload host setting takes.
    QString hostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

    // The deployment settings that point the program at this server.
    QMap<QString, QString> deploymentSettings() const
    {
        const QString base = baseUrl().toString();
        return {
            {QStringLiteral("api.base"), base},
            {QStringLiteral("upload.host"), hostAndPort()},
            {QStringLiteral("upload.key"), uploadKey()},
            {QStringLiteral("log.collector"), base},
            {QStringLiteral("help.url"), base + QStringLiteral("/help")},
        };
    }

    // Writes the deployment settings into a settings file laid out like the
    // program's own (section = text before the first dot, entry = whole key).
    void writeSettings(const QString &iniPath) const
    {
        QSettings settings(iniPath, QSettings::IniFormat);
        settings.setIniCodec("UTF-8");
        const QMap<QString, QString> values = deploymentSettings();
        for (auto it = values.begin(); it != values.end(); ++it) {
            settings.beginGroup(it.key().section(QLatin1Char('.'), 0, 0));
            settings.setValue(it.key(), it.value());
            settings.endGroup();
        }
        settings.sync();
    }

    // Every request received since the start (or since clearRequests), in order.
    QJsonArray requests() const
    {
        QJsonArray all;
        QFile file(recordPath());
        if (!file.open(QIODevice::ReadOnly))
            return all;
        int index = 0;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.trimmed().isEmpty())
                continue;
            if (index++ < m_skip)
                continue;
            all.append(QJsonDocument::fromJson(line).object());
        }
        return all;
    }

    // The recorded requests to one path.
    QJsonArray requests(const QString &path) const
    {
        QJsonArray some;
        for (const QJsonValue &r : requests()) {
            if (r.toObject().value(QStringLiteral("path")).toString() == path)
                some.append(r);
        }
        return some;
    }

    void clearRequests() { m_skip += requests().size(); }

    // A recorded request's form field (or text part), empty when absent.
    static QString field(const QJsonObject &request, const QString &name)
    {
        for (const QJsonValue &pair : request.value(QStringLiteral("form")).toArray()) {
            if (pair.toArray().at(0).toString() == name)
                return pair.toArray().at(1).toString();
        }
        for (const QJsonValue &part : request.value(QStringLiteral("parts")).toArray()) {
            if (part.toObject().value(QStringLiteral("name")).toString() == name)
                return part.toObject().value(QStringLiteral("text")).toString();
        }
        return QString();
    }

    // The names of a recorded request's form fields or parts, in order.
    static QStringList fieldNames(const QJsonObject &request)
    {
        QStringList names;
        for (const QJsonValue &pair : request.value(QStringLiteral("form")).toArray())
            names << pair.toArray().at(0).toString();
        for (const QJsonValue &part : request.value(QStringLiteral("parts")).toArray())
            names << part.toObject().value(QStringLiteral("name")).toString();
        return names;
    }

private:
    QString recordPath() const { return m_dir.filePath(QStringLiteral("requests.jsonl")); }

    // starts the server on the port (0: a free one); the port it listens on,
    // 0 when it did not start
    int start(int port)
    {
        QStringList args{QStringLiteral("--port"), QString::number(port), QStringLiteral("--record"), recordPath()};
        if (!m_dataDir.isEmpty())
            args << QStringLiteral("--data") << m_dataDir;
        args << m_extraArgs;
        m_process.setProgram(program());
        m_process.setArguments(args);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return 0;
        QElapsedTimer timer;
        timer.start();
        QByteArray out;
        int listening = 0;
        while (timer.elapsed() < 10000 && listening <= 0 && m_process.state() == QProcess::Running) {
            m_process.waitForReadyRead(200);
            out += m_process.readAllStandardOutput();
            const int at = out.indexOf("PORT ");
            const int end = out.indexOf('\n', at);
            if (at >= 0 && end > at)
                listening = out.mid(at + 5, end - at - 5).trimmed().toInt();
        }
        return listening;
    }

    QString m_dataDir;
    QStringList m_extraArgs;
    QTemporaryDir m_dir;
    mutable QProcess m_process;
    int m_port = 0;
    int m_skip = 0;
};
