#ifndef QUESTIONDIALOG_H
#define QUESTIONDIALOG_H

#include "MainCloseEvent.h"

#include <QWidget>

namespace Ui {
class QuestionDialog;
}

class MainQuestionForm;

// The question desk page of the main window. Its body (MainQuestionForm)
// comes a moment after the page, so that the window shows first; a question
// chosen from outside before then is kept and handed over.
class QuestionDialog : public QWidget, public MainCloseEvent
{
    Q_OBJECT

public:
    explicit QuestionDialog(QWidget *parent = nullptr);
    ~QuestionDialog() override;

    // Selects the question with this id in the waiting list. Before the body
    // exists the id is kept (-1 included); afterwards -1 changes nothing.
    void setCurrentIndex(int questionId);
    // The question id kept for the body, -1 when none.
    int pendingQuestionId() const { return m_pendingQuestionId; }
    // The id of the last question asked for from outside.
    int requestedQuestionId() const { return m_requestedQuestionId; }
    MainQuestionForm *mainForm() const { return m_mainForm; }
    // The main window closes only once the teacher agreed to break off the
    // answers on their way (MainQuestionForm::confirmClose).
    bool tryClose() override;

signals:
    // A tray balloon: title, text and display time in milliseconds.
    void showSystemTrayMsg(QString title, QString text, int ms);

public slots:
    void onDelayStart();
    void onHasNewTips();

protected:
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    Ui::QuestionDialog *ui;
    MainQuestionForm *m_mainForm = nullptr;
    int m_pendingQuestionId = -1;
    int m_requestedQuestionId = -1;
};

#endif // QUESTIONDIALOG_H
