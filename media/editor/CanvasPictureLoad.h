#ifndef CANVASPICTURELOAD_H
#define CANVASPICTURELOAD_H

#include "CanvasPicture.h"

#include <QObject>
#include <QSize>
#include <QString>

#include <memory>

// One picture file read on a worker thread of the program's pool while the
// window goes on: the file's bytes, their decoding and the shrinking to the
// room it is to fill (CanvasPicture). The result comes back on this
// object's thread as finished(); a load deleted before that stops the worker
// at its next step and reports nothing. Nothing here waits for the worker.
class CanvasPictureLoad : public QObject
{
    Q_OBJECT
public:
    CanvasPictureLoad(const QString &path, const QSize &room, QObject *parent = nullptr);
    ~CanvasPictureLoad() override;

    QString path() const { return m_path; }
    // how far the decoding is, in thousandths of the file's bytes
    int progress() const;
    // the worker stops at its next step and nothing is reported
    void stop();

signals:
    void finished(const CanvasPicture::Result &picture);

private:
    struct Shared;
    QString m_path;
    std::shared_ptr<Shared> m_shared;
};

Q_DECLARE_METATYPE(CanvasPicture::Result)

#endif // CANVASPICTURELOAD_H
