#ifndef IMAGEVIEWER_H
#define IMAGEVIEWER_H

#include <QDialog>
#include <QPixmap>
#include <QPointer>

#include "CaptureScreen.h"

namespace Ui {
class ImageViewer;
}

// The frameless picture window: zoom with the wheel (15% to 150% in steps
// of 5%), drag the picture or the window, rotate, save the rotation back,
// insert the picture into the answer panel, or cut a screenshot into it.
class ImageViewer : public QDialog
{
    Q_OBJECT

public:
    explicit ImageViewer(QWidget *parent = nullptr);
    ~ImageViewer() override;

    void setImage(const QPixmap &picture, int index);
    void showEditButtons();
    // Shows a text in place of a picture (while it loads, or why there is
    // none); the tools that need a picture are hidden until setImage.
    void showMessage(const QString &text);
    QString message() const { return m_message; }

    float scale() const { return m_scale; }
    QPoint pictureOffset() const { return m_offset; }
    QPixmap picture() const { return m_picture; }
    QRect pictureRect() const;
    CaptureScreen *capture() const { return m_capture; }

signals:
    void requestImage(int index);
    void insertImageToAnswerPanel(const QPixmap &picture);
    void rotateImageToSave(const QPixmap &picture);

public slots:
    void on_closeBtn_clicked();
    void on_nextBtn_clicked();
    void on_preBtn_clicked();
    void on_rotateBtn_clicked();
    void on_saveBtn_clicked();
    void on_insertBtn_clicked();
    void on_screenshotBtn_clicked();
    void hideScalingRatio();
    void onChangeQuestion();
    void savePicture(const QPixmap &picture);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void fitToSize(const QSize &size);
    QPixmap scaledPicture() const;
    void rescale(float scale);
    void showScalingRatio();
    void updatePageState();
    void closeNormal();

    Ui::ImageViewer *ui;
    int m_imageCount = 1;
    int m_index = 0;
    bool m_dragging = false;
    float m_scale = 1.0f;
    QPoint m_offset;
    QPoint m_lastPos;
    QPixmap m_picture;
    QPixmap m_shown;
    QString m_message;
    bool m_editMode = false;
    QPointer<CaptureScreen> m_capture;
};

#endif // IMAGEVIEWER_H
