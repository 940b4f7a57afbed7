#ifndef NETTOOLHELPER_H
#define NETTOOLHELPER_H

#include "NetBaseHelper.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>

// The video tool's client of the back end: uploads a finished recording with
// its title. Created on first use, after sign-in: the upload carries the
// signed-in teacher's id. The outcome arrives only through
// uploadingVideoFinished.
class NetToolHelper : public NetBaseHelper
{
    Q_OBJECT

public:
    static NetToolHelper *instance();

    // Configuration keys of the endpoints, in the order of urls().
    static const char *const kUrlKeys[7];

    // Multipart POST to url.uploadvideo: "counselor_id", "title", then the
    // files "video" (the recording) and "image" (the cover beside the
    // program), each file only when it can be read.
    void uploadVideo(const QString &filePath, const QString &title);

    // The cover picture sent with every upload.
    static QString coverImagePath();
    QStringList urls() const;

signals:
    void uploadingVideoFinished(bool success, QJsonValue data, QString error);
    void loadSearchVideoListFinished(bool success, QJsonValue data, QString error);
    void loadDateVideoListFinished(bool success, QJsonValue data, QString error);
    void loadVideoListFinished(bool success, QJsonValue data, QString error);
    void updateVideoTitleFinished(bool success, QJsonValue data, QString error);
    void batDeleteVideoFinished(bool success, QJsonValue data, QString error);
    void saveQRcodeFinished(bool success, QJsonValue data, QString error, QString path, QByteArray image);
    void saveQRcodeFinished(bool success, QJsonValue data, QString error, QString path);

private:
    explicit NetToolHelper(QObject *parent = nullptr);
    int teacherId() const;

    QString m_urlUploadVideo;
    QString m_urlVideoList;
    QString m_urlUpdateVideo;
    QString m_urlBatDeleteVideo;
    QString m_urlGenerateQrCode;
    QString m_urlSearchVideoList;
    QString m_urlDateVideoList;
};

#endif // NETTOOLHELPER_H
