#ifndef KIVUPLOADHOST_H
#define KIVUPLOADHOST_H

#include <QList>
#include <QPair>
#include <QString>

// One upload target from the upload service's server list.
struct KivUploadHost
{
    int method = 2;  // 1 GET, 2 POST, 3 PUT
    QString host;    // where the bytes are sent
    QString asurl;   // where the uploaded file is reached
    QList<QPair<QString, QString>> headers;
};

#endif // KIVUPLOADHOST_H
