#ifndef MAINQUESTIONFORM_H
#define MAINQUESTIONFORM_H

#include "QuestionItem.h"

#include <QStringList>
#include <QWidget>

namespace Ui {
class MainQuestionForm;
}

class QuestionContext;
class QuestionDetailForm;
class QuestionListForm;

// The question page's body: the question lists and the question detail side
// by side. It carries their signals between them and guards the teacher's
// unsent answer whenever the current question would be left.
class MainQuestionForm : public QWidget
{
    Q_OBJECT

public:
    explicit MainQuestionForm(QWidget *parent = nullptr);
    ~MainQuestionForm() override;

    void setCurrentIndex(int questionId);

    QuestionListForm *listForm() const;
    // The right side of the splitter, where the question detail lives.
    QWidget *detailArea() const;
    // The question detail, made and placed here when it was not yet (it
    // comes a few turns after the list), with the question chosen meanwhile.
    QuestionDetailForm *detailForm();
    QuestionContext *context() const { return m_context; }
    // Whether the program may close: while answers, a finish or a delay are
    // on their way to the school the teacher is asked, each named
    // ("有正在发送的文字回复，现在关闭将中断发送，是否关闭？", "有正在提交的
    // 答题完成确认，现在关闭将中断提交，是否关闭？", "关闭" / "取消"); only
    // "关闭" goes on.
    bool confirmClose();

signals:
    void showSystemTrayMsg(QString title, QString text, int ms);
    void hasNewTips();
    // The guard's two steps on the detail's open answering tool (the
    // recorder or the answer panel): pause it before asking, discard it
    // when the teacher chose to.
    void pauseAnswering();
    void discardAnswering();

public slots:
    void onQuestionItemSelected(QuestionItem *question);
    void onItemClicked(QuestionItem *question, bool &accept);
    void onChangeSelectedPage();
    void onBeginRecord(bool &ok);
    void onRecordFinished();
    void onAskChangedQuestion(bool &ok);

private:
    // Asks whether to drop the answer in progress, naming what would be lost
    // when known; true when it was dropped.
    bool confirmDiscard(const QStringList &lost = QStringList());
    // The question shown goes (another is chosen, or it is delayed, shifted,
    // rejected, finished): asks first while answering or when any unsent
    // take (and with withDrawing the panel's drawing) would be lost, each
    // named, and drops them all on 丢弃.
    bool confirmDropAll(bool withDrawing);
    // The teacher leaves the question shown: confirmDropAll with the drawing;
    // the panel goes with its question.
    bool confirmLeave();

    // Runs a step of the desk's making from the event loop, once what is
    // waiting there (input, painting) went first.
    void later(void (MainQuestionForm::*step)());
    // The detail is made hidden, its widgets first and the rest a part per
    // turn, measured in a turn of its own, given what the list sent it
    // meanwhile, then placed.
    void buildDetailStep();
    void makeDetail(bool inParts);
    void measureDetail();
    void placeDetail();
    // Hands the detail what the list sent while it was being built (the
    // figures, the list emptied, the question chosen last); false when
    // nothing came.
    bool takeWaitingQuestion();

    Ui::MainQuestionForm *ui;
    QuestionContext *m_context;
    QuestionDetailForm *m_detail = nullptr;
    bool m_detailMeasured = false;
    bool m_detailPlaced = false;
    QuestionItem m_waitingQuestion;
    bool m_questionWaiting = false;
    bool m_noQuestionWaiting = false;
    // the list's figures, top and bottom
    QStringList m_waitingStatistics;
};

#endif // MAINQUESTIONFORM_H
