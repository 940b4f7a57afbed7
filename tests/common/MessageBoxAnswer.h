#ifndef MESSAGEBOXANSWER_H
#define MESSAGEBOXANSWER_H

// Answers the next styled message box (which runs its own event loop) by
// clicking the button with the given text; remembers the box's title, text
// and visible buttons.

#include "StyledMessageBox.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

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
            text = box->findChild<QLabel *>("labelContent")->text();
            buttons.clear();
            for (const char *name : {"btn1", "btn2"}) {
                auto *b = box->findChild<QPushButton *>(name);
                if (b && !b->isHidden())
                    buttons << b->text();
            }
            const QString button = answers.at(texts.size());
            for (QPushButton *b : box->findChildren<QPushButton *>())
                if (b->text() == button && !b->isHidden()) {
                    texts << text;
                    if (texts.size() == answers.size()) {
                        timer->stop();
                        answered = true;
                    }
                    b->click();
                    return;
                }
        });
        timer->start(50);
    }
};

#endif // MESSAGEBOXANSWER_H
