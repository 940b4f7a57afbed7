#ifndef QUESTIONDIALOG_H
#define QUESTIONDIALOG_H

#include <QWidget>

namespace Ui {
class QuestionDialog;
}

// The question desk page of the main window (menu 40001). The desk itself
// (lists, detail, answer panel) is not built yet: the page is empty and a
// question chosen from outside stays pending until the desk can take it.
class QuestionDialog : public QWidget
{
    Q_OBJECT

public:
    explicit QuestionDialog(QWidget *parent = nullptr);
    ~QuestionDialog() override;

    // Selects the question with this id in the waiting list; kept until the
    // desk exists. -1 selects nothing.
    void setCurrentIndex(int questionId);
    // The question id kept for the desk, -1 when none.
    int pendingQuestionId() const { return m_pendingQuestionId; }

signals:
    // A tray balloon: title, text and display time in milliseconds.
    void showSystemTrayMsg(QString title, QString text, int ms);

private:
    Ui::QuestionDialog *ui;
    int m_pendingQuestionId = -1;
};

#endif // QUESTIONDIALOG_H
