#pragma once

// Shared set-up of the editor panel's tests on a real OpenGL canvas (X
// display): the settings group "editor" cleared before every case, a
// picture to insert, mouse input sent to the canvas, and screenshots of the
// steps into test-screenshots/<test program>/ of the build folder.

#include "EditorPanelForm.h"
#include "EditorStyleSettings.h"
#include "GraphicsGripItem.h"
#include "GraphicsHandgripItem.h"
#include "GraphicsImageItem.h"
#include "GraphicsPenItem.h"
#include "GraphicsTextItem.h"
#include "GraphicsTexture2DItem.h"
#include "KivConfig.h"
#include "KivTestApp.h"
#include "MessageBoxAnswer.h"
#include "Node.h"
#include "OpenGLScene.h"
#include "SampleTextEdit.h"
#include "ThumbListForm.h"
#include "ThumbViewForm.h"
#include "ToastForm.h"
#include "TwoColorIndicator.h"
#include "WidgetDashStyle.h"
#include "WidgetFillStyle.h"
#include "WidgetLineWidth.h"

#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

inline const QStringList kKeys{"editor.fgColor", "editor.bgColor", "editor.lineWidth",
                               "editor.dashStyle", "editor.fillStyle", "editor.ispressure"};

inline void clearEditorSettings()
{
    for (const QString &key : kKeys)
        kivTestSetting(key, QString());
}

inline QString setting(const QString &key)
{
    return KivApp::instance()->config()->read(key);
}

inline void mouse(QWidget *w, QEvent::Type type, const QPoint &p, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, p, w->mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

inline void drag(QWidget *w, const QPoint &from, const QPoint &to, int steps = 12)
{
    mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int i = 1; i <= steps; ++i)
        mouse(w, QEvent::MouseMove, from + (to - from) * i / steps, Qt::LeftButton);
    mouse(w, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

inline void click(QWidget *w, const QPoint &p)
{
    mouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton);
    mouse(w, QEvent::MouseButtonRelease, p, Qt::NoButton);
}

inline void doubleClick(QWidget *w, const QPoint &p)
{
    click(w, p);
    mouse(w, QEvent::MouseButtonDblClick, p, Qt::LeftButton);
    mouse(w, QEvent::MouseButtonRelease, p, Qt::NoButton);
}

// answers the next colour dialog with the colour
inline void answerColourDialog(const QColor &color)
{
    QTimer::singleShot(0, [color] {
        QTRY_VERIFY(qobject_cast<QColorDialog *>(QApplication::activeModalWidget()));
        auto *dialog = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
        dialog->setCurrentColor(color);
        dialog->accept();
    });
}

inline OpenGLScene *items(OpenGLViewer *canvas)
{
    return canvas->layer(OpenGLViewer::ItemLayer);
}

class EditorPanelFixture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        QImage picture(240, 160, QImage::Format_RGB32);
        picture.fill(QColor(20, 160, 60));
        for (int y = 40; y < 120; ++y)
            for (int x = 60; x < 180; ++x)
                picture.setPixelColor(x, y, QColor(250, 220, 40));
        m_picture = m_dir.filePath("question.png");
        QVERIFY(picture.save(m_picture));
        // a folder of each test program's own, so that one does not wipe another's
        m_screenshots = QDir::current().absoluteFilePath(
            "test-screenshots/" + QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
        QDir(m_screenshots).removeRecursively();
        QVERIFY(QDir().mkpath(m_screenshots));
    }

    void init()
    {
        clearEditorSettings();
    }

protected:
    QTemporaryDir m_dir;
    QString m_picture;
    QString m_screenshots;
    int m_shot = 0;

    void screenshot(EditorPanelForm *panel, const QString &name)
    {
        panel->activateWindow();
        panel->onViewImageChanged(); // the current thumbnail as the timer would show it
        QApplication::processEvents();
        const QString file = QStringLiteral("%1/%2-%3.png").arg(m_screenshots).arg(++m_shot, 2, 10, QChar('0')).arg(name);
        // what the display shows, so the canvas is composed as on screen
        QImage shot = panel->screen()->grabWindow(panel->winId()).toImage();
        if (shot.isNull())
            shot = panel->grab().toImage();
        QVERIFY2(shot.save(file), qPrintable(file));
    }
};
