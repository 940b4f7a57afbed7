#ifndef QUESTIONRECOMMENDITEMFORM_H
#define QUESTIONRECOMMENDITEMFORM_H

#include "QuestionItem.h"

#include <QPixmap>
#include <QWidget>

namespace Ui {
class QuestionRecommendItemForm;
}
class FileDownloader;

// One recommended answer: a thumbnail of its answer picture. Hovering shows
// the picture large, a click asks for the answer's chat.
class QuestionRecommendItemForm : public QWidget
{
    Q_OBJECT

public:
    explicit QuestionRecommendItemForm(QWidget *parent = nullptr);
    ~QuestionRecommendItemForm() override;

    void setItem(const QuestionItem &item);
    const QuestionItem &item() const { return m_item; }
    QPixmap picture() const { return m_picture; }

signals:
    void showRecommendChat(QuestionItem item);
    void showImage(QPixmap picture);
    void hideImage();

public slots:
    void setItemForm();
    void downloadImage();
    void onDownloadFinished(bool ok, QString message);

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void downloadLater();

    Ui::QuestionRecommendItemForm *ui;
    QuestionItem m_item;
    FileDownloader *m_downloader;
    QPixmap m_picture;
};

#endif // QUESTIONRECOMMENDITEMFORM_H
