#ifndef QUESTIONRECOMMENDITEMFORM_H
#define QUESTIONRECOMMENDITEMFORM_H

#include "QuestionItem.h"

#include <QPixmap>
#include <QSize>
#include <QWidget>

namespace Ui {
class QuestionRecommendItemForm;
}

// One recommended answer: a thumbnail of its answer picture. Hovering shows
// the picture large, a click asks for the answer's chat. Both are read by
// the shared picture loader at the size they are shown at, off the GUI
// thread: a camera photo is never held whole here.
class QuestionRecommendItemForm : public QWidget
{
    Q_OBJECT

public:
    // The box the hovered picture is read into (see QuestionRecommendForm::previewSize).
    static const QSize previewBox;

    explicit QuestionRecommendItemForm(QWidget *parent = nullptr);
    ~QuestionRecommendItemForm() override;

    void setItem(const QuestionItem &item);
    const QuestionItem &item() const { return m_item; }
    // The picture shown on hovering, as read (null until it came).
    QPixmap picture() const { return m_picture; }

signals:
    void showRecommendChat(QuestionItem item);
    void showImage(QPixmap picture);
    void hideImage();

public slots:
    void setItemForm();

private:
    void open();

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    // Space or Enter opens the answer as a click does
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private slots:
    void onPictureReady(const QString &url, const QSize &box, const QPixmap &picture);
    void onPictureFailed(const QString &url, const QSize &box);

private:
    void showThumbnail(const QPixmap &picture);
    // Withdraws the loader's requests still waited for.
    void cancelRequests();

    Ui::QuestionRecommendItemForm *ui;
    QuestionItem m_item;
    QPixmap m_picture;
    // The URL asked for and the boxes still waited for (invalid when not).
    QString m_url;
    QSize m_thumbnailBox;
    QSize m_previewBox;
};

#endif // QUESTIONRECOMMENDITEMFORM_H
