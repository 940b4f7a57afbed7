#ifndef QUESTIONLISTFORM_H
#define QUESTIONLISTFORM_H

#include "QuestionItem.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QMap>
#include <QWidget>

#include <functional>

namespace Ui {
class QuestionListForm;
}

class QLabel;
class QSoundEffect;
class QTimer;
class QuestionItemListForm;
class QuestionListFormProbe;
class QuestionMessageLoader;
class UserInfo;

// The left column of the question page and the teacher's work queue: polls
// the waiting list, shows it and the answered list, keeps the take-order
// switch in step with the server, pulls the next question while the teacher
// takes orders and has none, announces new and re-asked questions, and
// polls the selected question's chat into the local message store.
class QuestionListForm : public QWidget
{
    Q_OBJECT

public:
    explicit QuestionListForm(QWidget *parent = nullptr);
    ~QuestionListForm() override;

    // Selects a question of the waiting list by id; kept for the next list
    // while a refresh runs or the answered list shows.
    void setCurrentIndex(int questionId);
    // Shows the other page (the page allowed the change).
    void switchPage();

    QuestionItemListForm *needReplyList() const;
    QuestionItemListForm *myReplyList() const;
    QTimer *listTimer() const { return m_listTimer; }
    QTimer *messageTimer() const { return m_messageTimer; }
    // Made in a turn of its own once the column is up (it opens the
    // message store), or at once when asked for first.
    QuestionMessageLoader *messageLoader() const;
    QSoundEffect *soundPlayer() const;
    // Whether steps of the column's making are still to come (the desk
    // makes its own steps in other turns).
    bool isMaking() const { return !m_steps.isEmpty(); }
    // The notification sound last chosen (played when there is an output device).
    QString lastSound() const { return m_lastSound; }
    int currentPage() const;
    int pendingSelectId() const { return m_pendingSelectId; }
    bool isRefreshing() const { return m_refreshing; }
    bool hasReAskMark(int questionId) const { return m_reAskMarks.contains(questionId); }

signals:
    void itemSelected(QuestionItem *question);
    void itemClicked(QuestionItem *question, bool &accept);
    void changeSelectedPage();
    void clearContent();
    void showSystemTrayMsg(QString title, QString text, int ms);
    void hasNewTips();
    void showOriginalImage(QString url);
    void sigShowStatisticInfo(QString first, QString second);

public slots:
    void onShotNeedReplyList();
    void onShotMyReplyList();
    void onQuestionChanged(bool changed);
    void onDelayStart();
    void onLoadNeedReplyListFinished(bool ok, const QJsonValue &data, const QString &error);
    void onLoadMyReplyListFinished(bool ok, const QJsonValue &data, const QString &error);
    void onLoadNewMessageFinished(bool ok, const QJsonValue &data, const QString &error, bool isListMsg);
    void onSetQuestionTakeOrderFinished(bool ok, const QJsonValue &data, const QString &error);
    void onGetQuestionFinshed(bool ok, const QJsonValue &data, const QString &error);
    void onGetTakeOrderStatusFinished(bool ok, const QJsonValue &data, const QString &error);
    void onShotNewMessage();
    void on_btnNeedReplyList_clicked();
    void on_btnMyReplyList_clicked();
    void onbtnMoreClicked();
    void onbtnFreshClicked();
    void onbtnTakeOrderClicked();
    void onItemSelected();
    void selectPage(QuestionItemListForm *view);
    void onStartFlushQuestionList();
    void onStopFlushQuestionList();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Steps of the column's making run from the event loop after the
    // column is up, a step per turn, once what is waiting there (input,
    // painting) went first.
    void later(const std::function<void()> &step);
    void postNextStep();
    void runNextStep();
    void refreshNeedReplyList();
    // after a question changed (or was pulled): a poll now, or one more
    // once the poll under way has ended
    void refreshAfterChange();
    // the waiting list's answer read into the list (or its failure told)
    void takeNeedReplyList(bool ok, const QJsonValue &data, const QString &error);
    void loadMyReplyList();
    // a list that could not be fetched stays as it was; the teacher reads why
    void sayRefreshFailed(const QString &error);
    // the question to select in a new waiting list when the one shown has
    // left the teacher's hands (-1: the selection stays as the list keeps it)
    int nextToShow(const QList<QuestionItem> &questions, int currentId);
    void parseQuestions(const QJsonArray &array, QList<QuestionItem> *out);
    static void readQuestions(const QJsonArray &array, QList<QuestionItem> *out);
    void checkReAsk(const QuestionItem &question);
    void giveNotice(const QString &sound, const QString &text);
    void startGetQuestion();
    void pullQuestion();
    void askTakeOrder();
    void setTakeOrderState(bool on);
    QuestionItemListForm *currentView() const;
    void showRedDot();

    Ui::QuestionListForm *ui;
    QTimer *m_listTimer;
    QTimer *m_messageTimer;
    mutable QuestionMessageLoader *m_messageLoader = nullptr;
    QuestionListFormProbe *m_probe;
    QLabel *m_redDot;
    // the steps of the column's making still to come, the next first
    QList<std::function<void()>> m_steps;
    // The notices' short sounds: a sound effect, not a media player, whose
    // making would start a media framework on the GUI thread; made when the
    // first notice comes.
    mutable QSoundEffect *m_soundPlayer = nullptr;
    UserInfo *m_userInfo;
    QMap<int, int> m_reAskMarks;
    // The waiting list last taken: its three lists as they came, and read.
    // (The school's figures beside them change with every question
    // submitted anywhere; the lists are read again only when they change.)
    QJsonArray m_lastLists[3];
    QList<QuestionItem> m_lastQuestions;
    int m_lastReplyCount = 0;
    bool m_replyListEmpty = false;
    bool m_hasQuestionsLeft = false;
    bool m_pullAllowed = true;
    bool m_reAskPending = false;
    bool m_refreshing = true;
    // a waiting-list poll sent and not answered yet: no other is sent on top
    bool m_listPollWaiting = false;
    // a question changed while that poll was under way: one more follows it
    bool m_listPollAgain = false;
    bool m_suppressNewNotice = true;
    int m_pendingSelectId = -1;
    // after the question shown left: the one shown then, and whether the
    // question pulled next is still to be shown
    int m_shownAfterLeaving = -1;
    bool m_nextAwaited = false;
    int m_currentQuestionId = -1;
    QString m_lastSound;
};

#endif // QUESTIONLISTFORM_H
