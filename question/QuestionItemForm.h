#ifndef QUESTIONITEMFORM_H
#define QUESTIONITEMFORM_H

#include "QuestionItem.h"

#include <QPointer>
#include <QSize>
#include <QWidget>

namespace Ui {
class QuestionItemForm;
}

class PictureLoader;
class QLabel;

// One card of a question list: the question's picture, number, student and
// time, a mark for its state and a tag when it comes with an answer. The
// picture comes from the shared picture loader, read at the size the card
// shows it (never the whole photo).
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
    // The card as when not selected: unmarked, with the mark its question's
    // own state calls for.
    void resetStatusMark();
    // Asks for the picture again when the card shows none and none is on its way.
    void retryPicture();

    // The picture shown, null while there is none (for the tests and the view).
    bool hasPicture() const;
    // The size the picture is asked for at (pixels of the screen).
    QSize pictureBox() const;
    bool pictureComing() const { return m_pictureComing; }
    QLabel *statusLabel() const { return m_statusLabel; }

signals:
    void questionItemClicked();
    void showOriginalImage(QString url);

public slots:
    void setItemForm();
    void onPictureReady(const QString &url, const QSize &box, const QPixmap &pixmap);
    void onPictureFailed(const QString &url, const QSize &box);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void loadPicture(bool retry);
    void withdrawPicture();
    void setStatusMark();
    void logClick(const QString &type);
    void placeStatusLabel();

    Ui::QuestionItemForm *ui;
    QuestionItem m_question;
    QLabel *m_statusLabel;
    // The picture asked for: its URL and box, and whether it is still coming.
    QPointer<PictureLoader> m_loader;
    QString m_pictureUrl;
    QSize m_pictureBox;
    bool m_pictureComing = false;
};

#endif // QUESTIONITEMFORM_H
