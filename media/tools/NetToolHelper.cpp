/*
 * Builds the video tool's endpoint URLs once, each from the configuration with a built-in default,
 * and sends a finished recording as a multipart POST. The upload's outcome is not returned: a
 * request record carries the URL and a callback, and when the reply finishes the base helper's
 * handler passes the body to that callback, which emits uploadingVideoFinished. The teacher id and
 * the cover picture are looked up anew for each upload.
 */
#include "NetToolHelper.h"

#include "AppContext.h"
#include "Global.h"
#include "KivApp.h"
#include "KivConfig.h"
#include "KvLog.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPair>

const char *const NetToolHelper::kUrlKeys[7] = {
    "url.uploadvideo",     "url.getvideolist",    "url.updatevideo",   "url.batdeletevideo",
    "url.generateqrcode",  "url.searchvideolist", "url.dateVideolist",
};

NetToolHelper *NetToolHelper::instance()
{
    // Created on the first call and never deleted; C++ makes the initialisation of a
    // function-local static run once, even with concurrent first calls.
    static NetToolHelper *self = new NetToolHelper;
    return self;
}

NetToolHelper::NetToolHelper(QObject *parent)
    : NetBaseHelper(parent)
{
    // The three arrays run in parallel: index i of kUrlKeys, defaults and targets names one
    // endpoint, so a new endpoint must go at the same index in all three and in urls().
    const char *const defaults[7] = {
        kUrlUploadVideo,    kUrlVideoList,       kUrlUpdateVideo,     kUrlDeleteVideo,
        kUrlGenerateQrCode, kUrlSearchVideoList, kUrlVideoListByDate,
    };
    QString *const targets[7] = {
        &m_urlUploadVideo,    &m_urlVideoList,       &m_urlUpdateVideo,  &m_urlBatDeleteVideo,
        &m_urlGenerateQrCode, &m_urlSearchVideoList, &m_urlDateVideoList,
    };
    KivApp *app = KivApp::instance();
    // Without an application object or its configuration, every URL is its apiUrl default.
    KivConfig *config = app ? app->config() : nullptr;
    for (int i = 0; i < 7; ++i) {
        // The default is built even when a configuration exists: it is what value() returns for a
        // missing key.
        const QString fallback = apiUrl(defaults[i]);
        *targets[i] = config ? config->value(QLatin1String(kUrlKeys[i]), fallback) : fallback;
    }
}

QStringList NetToolHelper::urls() const
{
    return {m_urlUploadVideo,    m_urlVideoList,       m_urlUpdateVideo,   m_urlBatDeleteVideo,
            m_urlGenerateQrCode, m_urlSearchVideoList, m_urlDateVideoList};
}

QString NetToolHelper::coverImagePath()
{
    KivApp *app = KivApp::instance();
    // The executable's directory gets a '/' added before the file name; appDir is joined as it is.
    return (app ? app->appDir() : QCoreApplication::applicationDirPath() + QLatin1Char('/'))
           + QStringLiteral("4.png");
}

int NetToolHelper::teacherId() const
{
    const UserInfo *user = userInfo();
    // With no signed-in user the upload is still sent, with "-1" as counselor_id.
    return user ? user->teacherId : -1;
}

void NetToolHelper::uploadVideo(const QString &filePath, const QString &title)
{
    auto *record = new NetRequestUserData(RequestToolUploadingVideo, m_urlUploadVideo);
    record->setCallback([](QObject *issuer, const QByteArray &body, NetRequestUserData *r) {
        dispatchResult(issuer, "uploadingVideoFinished", body, r);
    });

    auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    multiPart->append(createHttpPart(QStringLiteral("counselor_id"), QString::number(teacherId())));
    multiPart->append(createHttpPart(QStringLiteral("title"), title));
    const QPair<QString, QString> files[] = {{filePath, QStringLiteral("video")},
                                             {coverImagePath(), QStringLiteral("image")}};
    // An empty path is skipped without trying to open it.
    for (const auto &file : files) {
        if (file.first.isEmpty())
            continue;
        QHttpPart part;
        if (createHttpPartByFile(file.first, file.second, multiPart, &part))
            multiPart->append(part);
    }

    QNetworkRequest request{QUrl(record->url())};
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    // the helper's one manager, as for every other request of the helpers
    QNetworkReply *reply = networkManager()->post(request, multiPart);
    // Both objects become children of the reply and are deleted with it; the multipart body has to
    // live until the POST has been sent.
    multiPart->setParent(reply);
    record->setParent(reply);
    connect(reply, &QNetworkReply::finished, this, &NetToolHelper::onHttpLoadFinished);
    watchSilence(reply, true);
    if (kvLog)
        kvLog->trace(__FILE__, __LINE__, "NetToolHelper::uploadVideo", nullptr, "upload url:%s file:%s title:%s",
                     record->url().toUtf8().constData(), filePath.toUtf8().constData(),
                     title.toUtf8().constData());
}
