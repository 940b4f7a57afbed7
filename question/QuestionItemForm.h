#ifndef QUESTIONITEMFORM_H
#define QUESTIONITEMFORM_H

#include "QuestionItem.h"

#include <QPixmap>
#include <QWidget>

namespace Ui {
class QuestionItemForm;
}

class FileDownloader;
class QLabel;

// One card of a question list: the question's picture, number, student and
// time, a mark for its state and a tag when it comes with an answer.
class QuestionItemForm : public QWidget
{
    Q_OBJECT

public:
    explicit QuestionItemForm(QWidget *parent = nullptr);
    ~QuestionItemForm() override;

    void setQuestion(const QuestionItem &question);
    const QuestionItem &question() const { return m_question; }
    void hideStatusMark();
    void showDelayMark();
    // The card of the current row is marked on the card itself.
    void setSelected(bool selected);

    // The picture shown, null while there is none (for the tests and the view).
    bool hasPicture() const;
    QLabel *statusLabel() const { return m_statusLabel; }

signals:
    void questionItemClicked();
    void showOriginalImage(QString url);

public slots:
    void OnLoadImageFinished(bool ok, const QString &message);
    void setItemForm();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool showPicture(const QString &path);
    // The picture fitted into its box, its proportions kept.
    void fitPicture();
    void downloadPicture();
    void setStatusMark();
    void logClick(const QString &type);
    void placeStatusLabel();

    Ui::QuestionItemForm *ui;
    QuestionItem m_question;
    QLabel *m_statusLabel;
    FileDownloader *m_downloader;
    QString m_picturePath;
    QPixmap m_picture;
};

#endif // QUESTIONITEMFORM_H
