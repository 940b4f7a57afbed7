#pragma once

#include "DemoQuestionDesk.h"
#include "DemoRoutes.h"
#include "DemoSchool.h"
#include "DemoServices.h"
#include "DemoTrouble.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <httplib.h>
#include <mutex>

// The demo school on one loopback port: every request is recorded, then
// answered by the exact routes of its parts or by the media and web pages.
// The record file holds every request whole; the record kept in memory (GET
// /__demo/requests) holds the latest ones within a bound of requests and
// bytes, a large request by its head only.
class DemoHttpServer
{
public:
    struct Options {
        QString host = QStringLiteral("127.0.0.1");
        int port = 0;
        QString dataDir;
        QString webDir;
        QString recordFile;
        QString uploadsDir;
        QString uploadKey;
        bool lively = false;
        bool largeSchool = false;
        // the version check offers a newer client (DemoSchool::setUpgradeOffer)
        bool offerUpgrade = false;
        // the bound of the in-memory record
        int keptRequests = 2000;
        qint64 keptRequestBytes = 8 * 1024 * 1024;
    };

    explicit DemoHttpServer(const Options &options);

    // Binds the port (0 picks a free one) and loads the sample data; the
    // port, or -1 with a message.
    int start(QString *error);
    void run();

private:
    void serve(const httplib::Request &request, httplib::Response &response,
               const httplib::ContentReader *reader);
    DemoReply dispatch(const DemoRequest &req);
    void record(const DemoRequest &req);
    // POST /__demo/trouble (see DemoTrouble)
    DemoReply setTrouble(const DemoRequest &req);
    // A request whose connection goes half-way through its body.
    void cutUpload(const httplib::Request &request, httplib::Response &response, const DemoRequest &req,
                   const httplib::ContentReader *reader, const DemoTrouble::Taken &trouble);
    // An answer whose connection goes half-way through its body.
    static void cutAnswer(const DemoReply &reply, httplib::Response &response);
    // An answer whose body comes slowly, the whole of it in about ms.
    static void slowAnswer(const DemoReply &reply, httplib::Response &response, int ms);
    // Spoils a reply as the truncated, garbage and hollow troubles ask.
    static void spoil(DemoTrouble::Mode mode, DemoReply *reply);
    void keep(QJsonObject entry, qint64 size);

    // a request larger than this is kept in memory by its head
    static constexpr qint64 kKeptEntryBytes = 16 * 1024;
    static constexpr int kKeptTextChars = 1024;

    Options m_options;
    httplib::Server m_server;
    std::mutex m_mutex;
    DemoServices m_services;
    DemoSchool m_school;
    DemoQuestionDesk m_desk;
    DemoRoutes m_routes;
    DemoTrouble m_trouble;
    QJsonArray m_records;
    QList<qint64> m_recordSizes;
    qint64 m_recordBytes = 0;
    QFile m_recordFile;
    int m_sequence = 0;
};
