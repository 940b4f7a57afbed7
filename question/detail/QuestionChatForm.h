#ifndef QUESTIONCHATFORM_H
#define QUESTIONCHATFORM_H

#include "QuestionChatMsgItem.h"
#include "QuestionItem.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace Ui {
class QuestionChatForm;
}
class FileDownloader;
class QStandardItemModel;
class QTableView;
class QTimer;
class QuestionChatItemForm;
class QuestionChatNotice;
class WindowedRows;

// The chat of one question as a one-column table, oldest message on top,
// fed only from the local message store: older pages on "加载更多", new and
// revoked messages as the store announces them.
//
// Every listed message keeps its row and record, but only rows in and near
// the view keep their row widget: in a long chat the rows far out of view give
// theirs up and get a new one when they are scrolled back into view, so a page
// costs the same however much of the history is shown.
//
// The rows and their widgets live in QuestionChatFormRows.cpp, the voice and
// video messages' playing in QuestionChatFormPlayback.cpp.
class QuestionChatForm : public QWidget
{
    Q_OBJECT

public:
    enum Role { IncreaseIdRole = Qt::UserRole + 1, ContentTypeRole = Qt::UserRole + 2, IdRole = Qt::UserRole + 3 };
    // Messages read per "加载更多".
    static const int pageSize = 10;
    // Row widgets kept at most while rows out of view hold one.
    static const int liveRowLimit = 80;
    // Row widgets made per turn for rows near the view (not in it) while a
    // long run is added or listed: each costs about a millisecond, and the
    // rows in view come first.
    static const int nearRowsPerTurn = 4;
    // Characters of a student's new message told to a screen reader.
    static const int toldChars = 100;

    explicit QuestionChatForm(QWidget *parent = nullptr);
    ~QuestionChatForm() override;

    void setQuestion(const QuestionItem &question);
    const QuestionItem &question() const { return m_question; }
    void setViewMode(int mode);
    int viewMode() const { return m_viewMode; }

    void showChat();
    // Adds what the store holds beyond the last row, keeping the rows, the
    // scroll position (the newest row stays in view when it was) and a
    // playing medium. A chat that shows nothing yet shows its newest page.
    // A long run of new messages is added a part at a time from the event
    // loop, so that the window never stalls; a view at the newest row moves
    // on to the newest a few times a second meanwhile, and once the run is in.
    void showNewMessages();
    // The question whose chat showChat() last showed; -1 when none.
    int shownQuestionId() const { return m_shownQuestionId; }
    // New messages still being added.
    bool isAddingNewMessages() const;
    void showSelected(const QList<int> &ids);
    // Lists every message of the question (view mode 2) or the selected
    // ones, in the chat's order, oldest on top, with the view at the top.
    // The first rows are listed at once, the others a part at a time from
    // the event loop, read from the store as they are listed, so that the
    // window never stalls on a long chat; meanwhile the messages not listed
    // yet are ticked as the ticks of all rows were last set. Returns the rows
    // listed at once (0: nothing to list).
    int reloadAll();
    // reloadAll() has messages still to list.
    bool isListing() const;
    int selectedMessages(QList<QuestionChatMsgItem> *out);
    void checkedIds(QList<int> *out) const;
    void setAllChecked(bool checked);
    void stopPlaying();
    void updatePlayProgress(qint64 position, qint64 duration);

    QTableView *table() const;
    QStandardItemModel *model() const { return m_model; }
    // The row's widget; null for rows without a bubble and for rows far out
    // of view in a long chat.
    QuestionChatItemForm *rowForm(int row) const;
    int liveRowCount() const;
    QuestionChatItemForm *playingRow() const;
    QuestionChatItemForm *pendingRow() const;
    QString audioUrl() const { return m_audioUrl; }
    int checkableCount() const { return m_checkableCount; }
    // What was last told to a screen reader of the student's new messages.
    QuestionChatNotice *notice() const { return m_notice; }

signals:
    void askStartPlay(bool &ok);
    void playResource(bool isAudio, QString source);
    void stopResource();
    void showReferMsg(QuestionChatMsgItem message);
    void selectStateChanged(int state);

public slots:
    void on_btnMore_clicked();
    void onRevokeMessage();
    void onBtnPlayClicked(int type, QString url);
    void onDownloadAudioFinished(bool ok, QString url, QByteArray data, QString error);
    void onNewMessages(const QList<QuestionChatMsgItem> *messages);
    void onMessagesRevoked(int questionId, const QList<int> *numbers);
    void onCheckBoxStateChanged(int state);

private slots:
    void onAppendTimer();
    void onListTimer();
    // Gives the rows near the view their widgets, a few per turn.
    void fitSliced();

private:
    // What a row shows, kept while its widget is given up.
    struct ChatRow
    {
        QuestionChatMsgItem message;
        bool bubble = false; // shown by a row widget (not revoked)
        bool checked = true; // the row widget's check box
    };

    // Which rows of a batch get their widget at once (the others are only
    // measured): the newest or oldest liveRowLimit, or none (the rows in
    // view get theirs from the window).
    enum class Keep { Newest, Oldest, None };
    void insertMessages(int at, const QList<QuestionChatMsgItem> &messages, Keep keep);
    // Adds new messages for up to a time budget; false when more are left.
    bool appendNewMessages();
    // Lists the messages reloadAll() is to list for up to a time budget
    // (the first call one part only); false when more are left.
    bool listMessages();
    // Reads the next messages to list (up to count, all when count < 0)
    // from the store; false when more are left.
    bool readUnlisted(QList<QuestionChatMsgItem> *out, int count, int *anchor, QList<int> *ids) const;
    static bool checkable(const QuestionChatMsgItem &message);
    bool isAtBottom() const;
    void scrollToNewest();
    // Runs a step of a long run of additions or of a listing with the
    // rows near the view (not in it) given at most nearRows widgets; the
    // others get theirs on the next turns, a few per turn.
    template <typename Step>
    void withNearRowsSliced(Step step, int nearRows = nearRowsPerTurn);
    // Rows near the view that wait for their widgets get them in this turn
    // of the additions or the listing, which adds no rows then; false when
    // none wait.
    bool nearRowsFirst();
    void addMessageRow(int row, const QuestionChatMsgItem &message, bool keepWidget);
    QuestionChatItemForm *buildRowForm(const ChatRow &record);
    // The height of a row's widget without one where a row like it was
    // measured before; else a widget is made to measure.
    int rowHeight(const ChatRow &record);
    // The key under which rows of the same height are measured once; empty
    // when the row must be measured by itself. textHeight: the height of the
    // message's text when it is known.
    QString heightKey(const QuestionChatMsgItem &message, int textHeight = -1) const;
    void learnRowHeight(QuestionChatItemForm *form);
    void placeRowForm(int row, QuestionChatItemForm *form);
    void emitSelectState();
    void removeAllRows();
    void forgetRow(QuestionChatItemForm *row);
    void startPlay(bool isAudio, const QString &source);
    static QString revokedText(const QuestionChatMsgItem &message);
    static QString accessibleText(const QuestionChatMsgItem &message);
    // Notes the student's messages among those added as new, and tells a
    // screen reader of them once the additions are in.
    void noteArrived(const QList<QuestionChatMsgItem> &messages);
    void tellArrived();
    void forgetUnseen();

    Ui::QuestionChatForm *ui;
    QStandardItemModel *m_model;
    QuestionItem m_question;
    QString m_audioUrl;
    // Rows are deleted with the table's index widgets; the guards never
    // point at a row that is gone.
    QPointer<QuestionChatItemForm> m_playingRow;
    QPointer<QuestionChatItemForm> m_pendingRow;
    QPointer<FileDownloader> m_download;
    // One record per model row, in the same order.
    QList<ChatRow> m_rows;
    // Which rows hold their widget now.
    WindowedRows *m_window;
    // row heights by heightKey(), and a text bubble that measures texts
    QHash<QString, int> m_rowHeights;
    QPointer<QWidget> m_textMeasure;
    QList<int> m_selectedIds;
    int m_checkableCount = 0;
    int m_viewMode = 1;
    int m_shownQuestionId = -1;
    bool m_followsStore = true;
    bool m_followBottom = false;
    bool m_stickToBottom = false;
    // The view's move to the newest row waits for the next turn of the
    // additions, which then end when m_runDone.
    bool m_moveDue = false;
    bool m_runDone = false;
    // Since the view last moved to the newest row during a run of additions.
    QElapsedTimer m_followClock;
    QTimer *m_appendTimer;
    // What reloadAll() has still to list: from this msg_increase_id on
    // (view mode 2), or the selected messages of these ids (ascending); and
    // the tick of the messages not listed yet.
    bool m_listing = false;
    int m_listAnchor = 0;
    QList<int> m_listIds;
    bool m_unlistedChecked = true;
    QTimer *m_listTimer;
    // Row widgets out of view that the builder may still make in this turn
    // (-1: any number), and the turn that makes the rest.
    int m_nearBudget = -1;
    QTimer *m_fitTimer;
    // The student's messages added in the additions under way: how many,
    // and the newest; told to a screen reader once the additions are in.
    int m_arrived = 0;
    QuestionChatMsgItem m_arrivedLast;
    // The student's messages added below the view since the teacher
    // scrolled up, offered by "N条新消息" until the newest is in view.
    int m_unseen = 0;
    QuestionChatNotice *m_notice;
};

#endif // QUESTIONCHATFORM_H
