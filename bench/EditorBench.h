#ifndef EDITORBENCH_H
#define EDITORBENCH_H

// The drawing editor benchmark (bench_editor.cpp says what it measures):
// the harness its scenarios share (mouse and keys sent to a canvas as a
// teacher's hand sends them, frames waited for, figures, resident memory,
// the items of a canvas added as a teacher adds them) and the scenarios,
// one file each.

#include "OpenGLViewer.h"

#include <QEvent>
#include <QList>
#include <QPointF>
#include <QSize>
#include <QString>

#include <memory>
#include <vector>

class EditorPanelForm;

namespace editorbench {

inline const QSize CanvasSize(1024, 576);

void sendMouse(OpenGLViewer *viewer, QEvent::Type type, const QPointF &canvas);
void click(OpenGLViewer *viewer, const QPointF &canvas);
bool waitFrame(OpenGLViewer *viewer, int timeoutMs = 2000);

struct Figures
{
    double min, median, max;
};
Figures stats(std::vector<double> v);

// resident memory of this process in MB, after giving freed heap back
double residentMB();
QString itemNumber(int n);
QString pictureFile(int n);
void writePictures(int count);
void chooseTool(OpenGLViewer *viewer, EditorPanelForm *panel, OpenGLViewer::ViewToolMode tool);
bool addItem(OpenGLViewer *viewer, int i, EditorPanelForm *panel = nullptr);
std::unique_ptr<OpenGLViewer> newCanvas();
void printLoad();

// 1. dragging (EditorBenchDrag.cpp)
void benchDrag();
// 2. text items (EditorBenchText.cpp)
void benchText(const QList<int> &counts, int rounds);
// 3. pages (EditorBenchPages.cpp)
void benchPages();
// 4. pen (EditorBenchPen.cpp)
void benchPen();

// 5. building a canvas (EditorBenchBuild.cpp)
struct BuildTimes
{
    double ms;
    double cpuMs;
    double faults;
    bool failed = false;
    // after the build, unclocked in it: a rubber band over the whole canvas
    // up to the frame showing its items selected, and a click on an empty
    // place letting them go up to its frame (an item's grips are made as it
    // is selected, so the work of selecting many items is timed here)
    double selectMs = 0;
    double letGoMs = 0;
    int selected = 0;
    bool selectFailed = false;
};

BuildTimes buildRound(int count, int frameEvery, bool select = false);
// one round in a process of its own ("build-round count frameEvery")
void buildRoundAlone(int count, int frameEvery);
void benchBuild(const QList<int> &counts, int frameEvery);

} // namespace editorbench

#endif // EDITORBENCH_H
