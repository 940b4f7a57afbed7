/*
 * Turns downloaded or file bytes into a pixmap stretched to the widget's size and clipped by
 * m_clipPath, and paints it at the origin. loadUrl gets an id from the shared downloader and
 * connects to its finished signal once. onLoadImageFinished ignores other ids, disconnects, and
 * reports whether a picture was taken. A failed load leaves m_picture as it was.
 */
#include "ImageViewForm.h"
#include "ui_ImageViewForm.h"

#include "KivFileDownloader.h"
#include "WidgetSupport.h"

#include <QFile>
#include <QPainter>

ImageViewForm::ImageViewForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::ImageViewForm)
{
    ui->setupUi(this);
    WidgetSupport::showAsTyped({ui->labelInfo});
    ui->labelInfo->hide();
    // The default clip is the widget's size right after setupUi; a later resize does not change
    // it.
    m_clipPath.addRect(0, 0, width(), height());
}

ImageViewForm::~ImageViewForm()
{
    delete ui;
}

bool ImageViewForm::loadUrl(const QString &url)
{
    if (url.isEmpty())
        return false;
    KivFileDownloader *downloader = WidgetSupport::fileDownloader();
    if (!downloader)
        return false;
    const int id = downloader->download(url);
    // An id below 1 means nothing started; the id and URL of an earlier download stay in place.
    if (id < 1)
        return false;
    // Only the newest id is kept, so the end of an earlier download started here is ignored.
    m_downloadId = id;
    m_downloadUrl = url;
    connect(downloader, &KivFileDownloader::finished, this, &ImageViewForm::onLoadImageFinished,
            Qt::UniqueConnection);
    return true;
}

void ImageViewForm::onLoadImageFinished(int id, int ok, QByteArray data)
{
    if (id != m_downloadId)
        return;
    KivFileDownloader *downloader = WidgetSupport::fileDownloader();
    if (!downloader)
        return;
    disconnect(downloader, &KivFileDownloader::finished, this, &ImageViewForm::onLoadImageFinished);
    m_downloadId = -1;
    // Data that is no picture is a failure too, and keeps the shown picture;
    // it is not kept in the cache to be answered again.
    const bool shown = ok != 0 && takePicture(data);
    if (ok != 0 && !shown)
        downloader->forget(m_downloadUrl);
    emit loadImageFinished(shown);
}

bool ImageViewForm::loadFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    file.close();
    return takePicture(data);
}

bool ImageViewForm::takePicture(const QByteArray &data)
{
    QPixmap source;
    if (!source.loadFromData(data))
        return false;
    m_picture = makeClipped(source);
    update();
    return true;
}

QPixmap ImageViewForm::makeClipped(const QPixmap &source) const
{
    if (source.isNull())
        return QPixmap();
    // The result has the widget's current size. The source is stretched to it without keeping its
    // aspect ratio, and everything outside the clip stays transparent.
    QPixmap result(size());
    result.fill(Qt::transparent);
    QPainter p(&result);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    p.setClipPath(m_clipPath, Qt::ReplaceClip);
    p.drawPixmap(QRect(0, 0, width(), height()), source);
    return result;
}

QPixmap ImageViewForm::pixmap() const
{
    return m_picture;
}

void ImageViewForm::setClipPath(const QPainterPath &path)
{
    if (!path.isEmpty())
        m_clipPath = path;
}

void ImageViewForm::setText(const QString &text)
{
    ui->labelInfo->setText(text);
}

void ImageViewForm::setLabelVisible(bool visible)
{
    ui->labelInfo->setVisible(visible);
}

void ImageViewForm::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    if (m_picture.isNull())
        return;
    QPainter p(this);
    p.drawPixmap(0, 0, m_picture);
}
