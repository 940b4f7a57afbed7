#ifndef QUESTIONLEVELSTARS_H
#define QUESTIONLEVELSTARS_H

#include "QuestionItem.h"

#include <QJsonValue>
#include <QObject>

class QButtonGroup;
class QWidget;

// The difficulty and complexity stars of the question detail form: a click
// sets the question's level on the server, and a refused change puts the
// stars back as they were.
class QuestionLevelStars : public QObject
{
    Q_OBJECT

public:
    // Sets the levels of `question` (the question `form` shows) through
    // the two groups of five star buttons.
    QuestionLevelStars(QButtonGroup *hard, QButtonGroup *complex, QuestionItem &question, QWidget *form);

    void showLevels(int hard, int complex);

public slots:
    void onQuestionHardSelected(int id);
    void onQuestionComplexSelected(int id);
    void onQuestionSetLevelLabelFinished(bool ok, QJsonValue data, QString error);

private:
    void levelClicked(int id, bool hard);

    QButtonGroup *m_hard;
    QButtonGroup *m_complex;
    QuestionItem &m_question;
    QWidget *m_form;
    int m_levelBackup[2] = {0, 0};
};

#endif // QUESTIONLEVELSTARS_H
