#ifndef QUESTIONCONTEXT_H
#define QUESTIONCONTEXT_H

#include <QObject>

// The question page's shared state: the question the detail shows, and
// whether leaving it now would lose nothing.
class QuestionContext : public QObject
{
    Q_OBJECT

public:
    explicit QuestionContext(QObject *parent = nullptr);

    int questionId() const { return m_questionId; }
    void setQuestionId(int questionId) { m_questionId = questionId; }
    bool isIdle() const { return m_idle; }
    void setIdle(bool idle) { m_idle = idle; }

private:
    int m_questionId = -1;
    bool m_idle = true;
};

#endif // QUESTIONCONTEXT_H
