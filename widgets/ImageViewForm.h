#ifndef IMAGEVIEWFORM_H
#define IMAGEVIEWFORM_H

#include <QByteArray>
#include <QPainterPath>
#include <QPixmap>
#include <QWidget>

namespace Ui {
class ImageViewForm;
}

// Shows one picture cut to a shape (a circular avatar, a QR code): the
// picture comes from a URL through the cached file downloader or from a
// local file, is stretched to the widget's size and clipped by a path (a
// rectangle unless the owner sets another), with an optional text over it.
class ImageViewForm : public QWidget
{
    Q_OBJECT

public:
    explicit ImageViewForm(QWidget *parent = nullptr);
    ~ImageViewForm() override;

    // Starts a download; true when one was started. loadImageFinished
    // follows once the newest download has ended.
    bool loadUrl(const QString &url);
    // Loads a local picture at once; true when the file held a picture.
    // A file that cannot be read or holds no picture keeps the shown one.
    bool loadFile(const QString &path);
    QPixmap pixmap() const;
    // Applies to pictures loaded afterwards; an empty path is ignored.
    void setClipPath(const QPainterPath &path);
    void setText(const QString &text);
    void setLabelVisible(bool visible);

signals:
    // True only when a picture arrived and is shown.
    void loadImageFinished(bool ok);

public slots:
    void onLoadImageFinished(int id, int ok, QByteArray data);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap makeClipped(const QPixmap &source) const;
    bool takePicture(const QByteArray &data);

    Ui::ImageViewForm *ui;
    int m_downloadId = -1;
    QString m_downloadUrl;
    QPainterPath m_clipPath;
    QPixmap m_picture;
};

#endif // IMAGEVIEWFORM_H
