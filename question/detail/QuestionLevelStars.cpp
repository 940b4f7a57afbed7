/*
 * Turns clicks on the two rows of five star buttons into the question's hard and complex levels,
 * sends each change to the server, and puts the stars back if the server refuses it. A level is
 * the count of stars lit, so star id 2 means level 3. The levels before the last change are kept
 * so the failure reply can restore the stars.
 */
#include "QuestionLevelStars.h"

#include "LogsHelper.h"
#include "NetQuestionHelper.h"
#include "StyledMessageBox.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QVariantMap>

// The helper's finished signal is connected here for the object's whole life, so any level reply
// it emits reaches onQuestionSetLevelLabelFinished.
QuestionLevelStars::QuestionLevelStars(QButtonGroup *hard, QButtonGroup *complex, QuestionItem &question, QWidget *form)
    : QObject(form)
    , m_hard(hard)
    , m_complex(complex)
    , m_question(question)
    , m_form(form)
{
    connect(NetQuestionHelper::instance(), &NetQuestionHelper::setQuestionLevelLabelFinished, this,
            &QuestionLevelStars::onQuestionSetLevelLabelFinished);
    connect(complex, &QButtonGroup::idClicked, this, &QuestionLevelStars::onQuestionComplexSelected);
    connect(hard, &QButtonGroup::idClicked, this, &QuestionLevelStars::onQuestionHardSelected);
}

// Out-of-range levels are ignored. Otherwise the first `level` buttons are checked: hard 3 checks
// ids 0, 1 and 2. Both groups must hold buttons with ids 0 to 4.
void QuestionLevelStars::showLevels(int hard, int complex)
{
    if (hard < 0 || hard > 5 || complex < 0 || complex > 5)
        return;
    for (int i = 0; i < 5; ++i) {
        m_complex->button(i)->setChecked(i < complex);
        m_hard->button(i)->setChecked(i < hard);
    }
}

void QuestionLevelStars::levelClicked(int id, bool hard)
{
    QButtonGroup *group = hard ? m_hard : m_complex;
    QAbstractButton *button = group->button(id);
    if (id >= 5 || !button)
        return;
    // Flips the clicked button back, so clicking the star of the current level leaves the row as
    // it was and only showLevels lights stars.
    button->setChecked(!button->isChecked());
    int &level = hard ? m_question.hard_level : m_question.complex_level;
    if (level == id + 1)
        return;
    // Both levels are saved before the change, because a failure reply restores both rows at once.
    m_levelBackup[0] = m_question.hard_level;
    m_levelBackup[1] = m_question.complex_level;
    level = id + 1;
    showLevels(m_question.hard_level, m_question.complex_level);
    NetQuestionHelper::instance()->setQuestionLevelLabel(m_question);
    QVariantMap entry{{QStringLiteral("type"), QStringLiteral("clicked")}};
    if (hard) {
        entry.insert(QStringLiteral("name"), QStringLiteral("btnDiffcult"));
        entry.insert(QStringLiteral("wid"), 5030);
        entry.insert(QStringLiteral("hardlevel"), level);
    } else {
        entry.insert(QStringLiteral("name"), QStringLiteral("btnComplex"));
        entry.insert(QStringLiteral("wid"), 5031);
        entry.insert(QStringLiteral("complexlevel"), level);
    }
    LogsHelper().log(entry, LogsHelper::OperationLog, QStringLiteral("QuestionDetail"), button);
}

void QuestionLevelStars::onQuestionHardSelected(int id)
{
    levelClicked(id, true);
}

void QuestionLevelStars::onQuestionComplexSelected(int id)
{
    levelClicked(id, false);
}

void QuestionLevelStars::onQuestionSetLevelLabelFinished(bool ok, QJsonValue, QString error)
{
    if (ok)
        return;
    // The stars go back to the levels from before the last click.
    showLevels(m_levelBackup[0], m_levelBackup[1]);
    StyledMessageBox::showMessage(QStringLiteral("提示"), QStringLiteral("设置失败：") + error + QStringLiteral("\n请勿频繁操作"),
                                  2, QStringLiteral("确定"), QString(), StyledMessageBox::LookNormal, m_form);
}
