#ifndef QUESTIONRECOMMENDCHATFORM_H
#define QUESTIONRECOMMENDCHATFORM_H

#include "QuestionChatMsgItem.h"
#include "QuestionItem.h"

#include <QJsonValue>
#include <QWidget>

namespace Ui {
class QuestionRecommendChatForm;
}
class NcFramelessHelper;
class QuestionChatForm;

// Popup beside the detail: the recorded chat of a recommended answer (type
// 2: tick messages and send them as one reply, mark the answer wrong) or the
// messages a quoted chat record points to (type 3, read only).
class QuestionRecommendChatForm : public QWidget
{
    Q_OBJECT

public:
    enum Type { RecommendType = 2, ReferenceType = 3 };
    // At most this many teachers may mark an answer wrong.
    static const int maxMarks = 3;

    QuestionRecommendChatForm(int type, QWidget *parent = nullptr);
    ~QuestionRecommendChatForm() override;

    void setItems(const QuestionItem &shown, const QuestionItem &current, int markNum, int isMark);
    void showReference(const QuestionChatMsgItem &message);
    void stopPlaying();
    void updatePlayProgress(qint64 position, qint64 duration);

    int type() const { return m_type; }
    int markNum() const { return m_markNum; }
    int isMark() const { return m_isMark; }
    const QuestionItem &shownQuestion() const { return m_shown; }
    QuestionChatForm *chat() const;

signals:
    void askStartPlay(bool &ok);
    void playResource(bool isAudio, QString source);
    void stopResource();
    void messageSent();
    void refreshMark();

public slots:
    void onLoadMessageFinished(bool ok, QJsonValue data, QString error, bool isListMsg);
    void onSendJoinMsgFinished(bool ok, QJsonValue data, QString error);
    void onSelectStateChanged(int state);
    void onLocalMarkWrongQuestionFinished(bool ok, QJsonValue data, QString error);
    void on_btnSendRecommend_clicked();
    void on_btnClosePreview_clicked();
    void onSetItemForm();
    void on_btnSelectAll_clicked();
    void on_btnTread_clicked();

protected:
    // Escape closes the popup as its × does.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void setMarkLook();
    void setStatus(QWidget *widget, const char *status);
    void requestMark(int type);

    Ui::QuestionRecommendChatForm *ui;
    QuestionItem m_shown;
    QuestionItem m_current;
    bool m_allSelected = true;
    int m_type;
    int m_markNum = -1;
    int m_isMark = -1;
    NcFramelessHelper *m_frameless;
};

#endif // QUESTIONRECOMMENDCHATFORM_H
