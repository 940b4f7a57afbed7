#pragma once

#include "DemoQuestionDesk.h"
#include "DemoRoutes.h"
#include "DemoSchool.h"
#include "DemoServices.h"

#include <QFile>
#include <QJsonArray>
#include <QString>

#include <httplib.h>
#include <mutex>

// The demo school on one loopback port: every request is recorded, then
// answered by the exact routes of its parts or by the media and web pages.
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

    Options m_options;
    httplib::Server m_server;
    std::mutex m_mutex;
    DemoServices m_services;
    DemoSchool m_school;
    DemoQuestionDesk m_desk;
    DemoRoutes m_routes;
    QJsonArray m_records;
    QFile m_recordFile;
    int m_sequence = 0;
};
