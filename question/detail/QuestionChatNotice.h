#ifndef QUESTIONCHATNOTICE_H
#define QUESTIONCHATNOTICE_H

#include <QWidget>

// What the chat tells a screen reader as it happens (a student's new
// message): a notice that draws nothing and takes no input, read as a
// notification; every tell() shows it anew under its new name, which a
// screen reader speaks whatever has the keyboard.
class QuestionChatNotice : public QWidget
{
    Q_OBJECT

public:
    explicit QuestionChatNotice(QWidget *parent = nullptr);

    void tell(const QString &text);
    QString text() const { return accessibleName(); }
};

#endif // QUESTIONCHATNOTICE_H
