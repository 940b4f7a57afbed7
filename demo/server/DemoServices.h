#pragma once

#include "DemoRoutes.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>
#include <QString>

// The services beside the API host: the signed upload service with its
// server list, the log collector, sample media and the web front end.
class DemoServices
{
public:
    DemoServices(const QString &dataDir, const QString &webDir, const QString &uploadKey);

    void setBase(const QString &base) { m_base = base; }
    // Every stored file is also written under this folder, by its path, for
    // whoever checks what the program uploaded (empty: kept in memory only).
    void setUploadsDir(const QString &dir) { m_uploadsDir = dir; }
    void addRoutes(DemoRoutes *routes);
    // Paths under a prefix (media, files, web pages) that no exact route takes.
    DemoReply handleOther(const DemoRequest &req);

    // Keeps bytes under /files/<path> and returns their public URL.
    QString storeFile(const QString &path, const QByteArray &data);
    QJsonArray logBatches() const { return m_logBatches; }

    static QString uploadSign(const QString &key, const QString &time);
    static QString logSign(const QString &appid, const QString &time);
    static QString contentType(const QString &path);

private:
    DemoReply onServerList(const DemoRequest &req);
    DemoReply onUpload(const DemoRequest &req);
    DemoReply onLog(const DemoRequest &req, int type);
    DemoReply fileReply(const QString &path) const;
    DemoReply webPage(const QString &path) const;

    QString m_dataDir;
    QString m_webDir;
    QString m_uploadKey;
    QString m_base;
    QString m_uploadsDir;
    QHash<QString, QByteArray> m_files;
    QHash<QString, QString> m_pendingUploads;
    QJsonArray m_logBatches;
    // the log records kept, each by a digest of its text
    QSet<QByteArray> m_logRecords;
    int m_nextUpload = 1;
};
