#pragma once

// One of the two panels that host the drawing editor, made for a test that
// owns it: "answer" is the answer panel "答疑面板", anything else the
// recording panel "录制面板". Closing it does not delete it.

#include "EditorPanelForm.h"
#include "QuestionAnswerAreaForm.h"
#include "ToolAnswerAreaForm.h"

#include <QDialog>
#include <QString>

#include <memory>

inline std::unique_ptr<QDialog> makeEditorPanel(const QString &host, EditorPanelForm **editor)
{
    std::unique_ptr<QDialog> window;
    if (host == QLatin1String("answer")) {
        auto *panel = new QuestionAnswerAreaForm(nullptr);
        *editor = panel->editor();
        window.reset(panel);
    } else {
        auto *panel = new ToolAnswerAreaForm(nullptr);
        *editor = panel->editor();
        window.reset(panel);
    }
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    return window;
}
