#ifndef QUESTIONMATCHEDANSWER_H
#define QUESTIONMATCHEDANSWER_H

#include "QuestionChatMsgItem.h"
#include "QuestionItem.h"

#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSize>
#include <QWidget>

namespace Ui {
class QuestionDetailForm;
}
class QWidget;
class QuestionRecommendChatForm;

// The answer side of the question detail form: the matched answer picture
// with its reference link and delete button, the list of recommended
// answers, and the popups that show a recommended answer's chat or a
// referenced message.
class QuestionMatchedAnswer : public QObject
{
    Q_OBJECT

public:
    // Works on the widgets of `form` and reads the question it shows.
    QuestionMatchedAnswer(Ui::QuestionDetailForm *ui, const QuestionItem &question, QWidget *form);
    ~QuestionMatchedAnswer() override;

    // Whether a reference answer address may be handed to the system browser.
    static bool isBrowsableUrl(const QString &url);

    QuestionRecommendChatForm *recommendChat() const { return m_recommendChat; }
    QuestionRecommendChatForm *referChat() const { return m_referChat; }

    // Shows the matched answer of the question as it is now.
    void rebuildRecommendedAnswer();
    // Asks the server for the recommended answers of the question again.
    void reloadRecommendations();
    void hidePopups();

    // The matched answer picture as shown now (for the tests).
    QString answerPictureUrl() const { return m_pictureUrl; }
    QPixmap answerPicture() const { return m_answerPicture; }

signals:
    void messageSent();
    void recommendChatOpened(QuestionRecommendChatForm *popup);
    void referChatOpened(QuestionRecommendChatForm *popup);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void onReferenceClicked();
    void onDeleteAnswerClicked();
    void onDelMatchAnswerFinished(bool ok, QJsonValue data, QString error);
    void onShowRecommendChat(QuestionItem item);
    void onGetMarkInfoFinished(bool ok, QJsonValue data, QString error);
    void onReceiveRefreshMark();
    void onShowReferMsg(QuestionChatMsgItem message);

private slots:
    void onAnswerPictureReady(const QString &url, const QSize &box, const QPixmap &picture);
    void onAnswerPictureFailed(const QString &url, const QSize &box);

private:
    void showAnswerPicture();
    // Asks the picture loader for the matched answer picture at a width.
    void requestAnswerPicture(int width);
    void showReadPicture(const QSize &box, const QPixmap &picture);
    // The matched answer picture is shown whole, scaled to the width of its
    // area, which grows to the picture's height up to half the detail form.
    void setAnswerPicture(const QPixmap &picture);
    void fitAnswerPicture();
    void showDeleted();
    void placePopup(QWidget *popup, int top);
    void clearRecommendList();

    Ui::QuestionDetailForm *ui;
    const QuestionItem &m_question;
    QWidget *m_form;
    QPointer<QuestionRecommendChatForm> m_recommendChat;
    QPointer<QuestionRecommendChatForm> m_referChat;
    int m_markNum = -1;
    int m_isMark = -1;
    QuestionItem m_recommendQuery;
    QuestionItem m_chosenRecommend;
    QuestionItem m_chosenRecommendCopy;
    QList<QuestionItem *> m_recommendList;
    // The picture as read by the loader: at most as wide as its area was.
    QPixmap m_answerPicture;
    QString m_pictureUrl;
    // The picture's own width once known (it was read narrower than asked).
    int m_naturalWidth = QWIDGETSIZE_MAX;
    // The loader's request waited for.
    QString m_requestedUrl;
    QSize m_requestedBox;
    int m_fittedWidth = -1;
};

#endif // QUESTIONMATCHEDANSWER_H
