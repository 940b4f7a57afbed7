#ifndef MESSAGEBOXANSWER_H
#define MESSAGEBOXANSWER_H

// Answers the next styled message box (which runs its own event loop) by
// clicking the button with the given text, or as a teacher leaves a box
// without a button: Escape (MessageBoxAnswer::Escape), its own close button
// (CloseButton) or the window system's close (WindowClose); remembers the
// box's title, text and visible buttons.

#include "StyledMessageBox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <functional>

class MessageBoxAnswer : public QObject
{
public:
    QString title;
    QString text;
    QStringList buttons;
    // The texts of the boxes answered so far, in turn.
    QStringList texts;
    // Every box asked for has been answered.
    bool answered = false;
    // Called with each box found, before it is answered: what stands
    // around it while the teacher reads it.
    std::function<void()> seen;

    // Answers that are no button of the box.
    static QString escape() { return QStringLiteral("<Escape>"); }
    static QString closeButton() { return QStringLiteral("<close button>"); }
    static QString windowClose() { return QStringLiteral("<window close>"); }

    explicit MessageBoxAnswer(const QString &button) : MessageBoxAnswer(QStringList{button}) {}

    // Answers the next boxes in turn, one button each: a box that follows
    // the previous one before the test gets to run is answered too.
    explicit MessageBoxAnswer(const QStringList &answers)
    {
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, timer, answers] {
            auto *box = qobject_cast<StyledMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || answered)
                return;
            if (auto *label = box->findChild<QLabel *>("labelTitle"))
                title = label->text();
            // as read: without the places a long run may break at
            text = box->findChild<QLabel *>("labelContent")->text().remove(QChar(0x200b));
            buttons.clear();
            for (const char *name : {"btn1", "btn2"}) {
                auto *b = box->findChild<QPushButton *>(name);
                if (b && !b->isHidden())
                    buttons << b->text();
            }
            const QString button = answers.at(texts.size());
            std::function<void()> answer;
            if (button == escape()) {
                answer = [box] {
                    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                    QApplication::sendEvent(box, &press);
                };
            } else if (button == closeButton()) {
                if (auto *b = box->findChild<QPushButton *>("btnClose"))
                    answer = [b] { b->click(); };
            } else if (button == windowClose()) {
                answer = [box] { box->close(); };
            } else {
                for (QPushButton *b : box->findChildren<QPushButton *>())
                    if (b->text() == button && !b->isHidden())
                        answer = [b] { b->click(); };
            }
            if (!answer)
                return;
            if (seen)
                seen();
            texts << text;
            if (texts.size() == answers.size()) {
                timer->stop();
                answered = true;
            }
            answer();
        });
        timer->start(50);
    }
};

#endif // MESSAGEBOXANSWER_H
