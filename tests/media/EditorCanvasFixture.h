/*
 * Builds on the item fixture's fresh viewer for each case. grab shows the viewer only on first
 * use, waits for it to be exposed and reads the framebuffer. at() applies the same y flip as
 * CanvasInput, so one canvas point both places input and reads back the pixel it drew. lastOf
 * finds the newest item of a kind.
 */
#ifndef EDITORCANVASFIXTURE_H
#define EDITORCANVASFIXTURE_H

// Shared set-up of the drawing canvas's tests on a real display: the items'
// set-up (a fresh canvas for every case, driven through CanvasInput), its
// framebuffer read back (and kept in the build folder's screenshots/), and
// colours compared within a small tolerance.

#include "EditorItemsFixture.h"
#include "GraphicsImageItem.h"
#include "GraphicsPenItem.h"
#include "GraphicsRectItem.h"
#include "GraphicsSvgItem.h"
#include "GraphicsTextItem.h"
#include "GraphicsTexture2DItem.h"
#include "OpenGLScene.h"
#include "OpenGLViewer.h"
#include "SampleTextEdit.h"

#include <QDir>
#include <QLineEdit>
#include <QOpenGLContext>
#include <QSignalSpy>
#include <QAction>
#include <QComboBox>
#include <QTextCursor>
#include <QTextDocument>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <memory>

inline bool near(const QColor &a, const QColor &b, int tolerance = 3)
{
    // Compares red, green and blue only, ignoring alpha. With tolerance 3, (100,100,100) and
    // (103,97,100) match, but (104,100,100) does not.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

// The failure message gives both colours as #rrggbb names.
#define QCOMPARE_COLOR(actual, expected)                                                          \
    QVERIFY2(near(actual, expected), qPrintable(QString("got %1, expected %2")                   \
                                                    .arg(actual.name(), QColor(expected).name())))

class EditorCanvasFixture : public EditorItemsFixture
{
    Q_OBJECT

protected:
    QImage grab(const QString &name)
    {
        if (!m_viewer->isVisible()) {
            m_viewer->show();
            // Gives a null image when the window never becomes exposed, so colour checks on it
            // fail instead of reading a blank buffer.
            if (!QTest::qWaitForWindowExposed(m_viewer.get()))
                return QImage();
        }
        QImage image = m_viewer->grabFramebuffer();
        // The folder is relative to the current directory. The image is returned whether or not
        // the save succeeds.
        QDir().mkpath("screenshots");
        image.save(QString("screenshots/editor-%1.png").arg(name));
        return image;
    }
    QColor at(const QImage &image, const QPoint &canvas) const
    {
        // Canvas y from 1 up to the image height maps to rows height-1 down to 0. In a 300-high
        // image, canvas (5, 1) reads the bottom row.
        return image.pixelColor(canvas.x(), image.height() - canvas.y());
    }
    template<class T> T *lastOf() const
    {
        const QList<Node *> &items = m_viewer->layer(OpenGLViewer::ItemLayer)->children();
        // Scans from the end, so the most recently added item of that kind wins. Returns nullptr
        // when there is none.
        for (int i = items.size() - 1; i >= 0; --i) {
            if (auto *item = qobject_cast<T *>(items.at(i)))
                return item;
        }
        return nullptr;
    }

    QTemporaryDir m_dir;
};

#endif // EDITORCANVASFIXTURE_H
