#pragma once

#include <QString>
#include <QUrl>

// The deployment's hosts and keys, read from the running application's
// settings file, with placeholder defaults under the reserved ".example"
// domain when a key is absent or no KivApp runs.
//
//   api.host       host of the API and the web front end
//   api.base       where API requests really go (default https://<api.host>)
//   upload.host    the upload service's host
//   upload.key     the upload service's 11-character signing key
//   log.collector  base URL of the log collector
//   help.url       the help page (default https://<api.host>/help)
class Deployment
{
public:
    static QString apiHost();
    static QUrl apiBase();
    static QString uploadHost();
    static QString uploadKey();
    static QUrl logCollector();
    static QUrl helpUrl();

    // "http://<upload.host>/serverlist"
    static QString uploadServerListUrl();

    static QString setting(const QString &key, const QString &defaultValue);
};
