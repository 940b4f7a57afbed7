/*
 * Uploads the dump archive through the uploader and keeps the id that uploadFile returns. When the
 * uploader finishes with that id, the archive is removed on success and workFinished is emitted.
 */
#include "ReporterWorker.h"

#include "KivFileUploader.h"

#include <QFile>

ReporterWorker::ReporterWorker(const QString &archivePath, KivFileUploader *uploader, QObject *parent)
    : QObject(parent)
    , m_archivePath(archivePath)
    , m_uploader(uploader)
{
    if (m_uploader)
        connect(m_uploader, &KivFileUploader::finished, this, &ReporterWorker::uploadFinished);
}

void ReporterWorker::startWork()
{
    // Without an uploader, nothing starts and workFinished never comes.
    if (m_uploader)
        uploadCompressedFile();
}

void ReporterWorker::uploadCompressedFile()
{
    m_uploadId = m_uploader->uploadFile(m_archivePath);
}

void ReporterWorker::uploadFinished(int id, bool ok, const QString &text)
{
    Q_UNUSED(text)
    if (id != m_uploadId)
        return;
    // Reports for other ids are skipped, and this disconnect ends listening after the matching
    // one.
    disconnect(m_uploader, &KivFileUploader::finished, this, &ReporterWorker::uploadFinished);
    if (ok)
        QFile::remove(m_archivePath);
    emit workFinished();
}
