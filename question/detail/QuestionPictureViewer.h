#ifndef QUESTIONPICTUREVIEWER_H
#define QUESTIONPICTUREVIEWER_H

#include "ImageViewer.h"

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

class FileDownloader;
class QWidget;

// Opens a question's picture in the image viewer. The picture comes from
// the file cache (where the list's card put it) or is fetched again; a
// picture that cannot be had is asked for a few times, then the viewer says
// so. The viewer shows and takes the keyboard only when the teacher opens
// it, never when a later attempt brings the picture.
class QuestionPictureViewer : public QObject
{
    Q_OBJECT

public:
    // Attempts before the viewer says the picture failed, and their pace.
    static const int maxAttempts = 4;
    static const int retryMs = 500;

    explicit QuestionPictureViewer(QWidget *host);
    ~QuestionPictureViewer() override;

    // Shows the viewer for the picture at url (the teacher asked for it).
    void open(const QString &url);
    // Stops asking for a picture; the viewer is closed by its owner.
    void stop();

    ImageViewer *viewer() const { return m_viewer; }
    QString url() const { return m_url; }
    int attempts() const { return m_attempts; }
    bool isLoading() const { return m_loading; }
    QPixmap picture() const { return m_picture; }
    // The picture after a rotation that was saved back.
    void setPicture(const QPixmap &picture) { m_picture = picture; }

signals:
    void insertImageToAnswerPanel(QPixmap picture);
    void rotateImageToSave(QPixmap picture);

private slots:
    void attempt();
    void onDownloaded(bool ok, QString message);

private:
    ImageViewer *ensureViewer();
    bool showCached();
    void show(const QPixmap &picture);
    void failedAttempt();

    QWidget *m_host;
    QPointer<ImageViewer> m_viewer;
    QString m_url;
    QPixmap m_picture;
    QTimer m_retry;
    QTemporaryDir m_downloads;
    QPointer<FileDownloader> m_download;
    int m_attempts = 0;
    bool m_loading = false;
};

#endif // QUESTIONPICTUREVIEWER_H
