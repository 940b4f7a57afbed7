#ifndef EDITORPANELFORM_H
#define EDITORPANELFORM_H

#include "OpenGLViewer.h"
#include "CanvasPicture.h"

#include <QSize>
#include <QTimer>
#include <QWidget>

namespace Ui {
class EditorPanelForm;
}
class CanvasPictureLoad;
class QButtonGroup;
class QLabel;
class ThumbListForm;
class WidgetBase;
class WidgetDashStyle;
class WidgetFillStyle;
class WidgetLineWidth;

// The complete drawing editor that other forms embed: twelve tools and six
// actions, the style pickers, a stack of canvas pages of one size with their
// thumbnails, and the drawing style kept in the settings group "editor".
// Hosts set the canvas size (which adds a page), insert pictures, clear all
// pages and follow viewChanged to know the current canvas.
class EditorPanelForm : public QWidget
{
    Q_OBJECT
public:
    static const int MaxPages = 100;

    explicit EditorPanelForm(QWidget *parent = nullptr);
    ~EditorPanelForm() override;

    // Takes both sides when neither is zero, loads the style from the
    // settings and adds a page; every call adds one.
    void setCanvasSize(const QSize &size);
    QSize canvasSize() const { return m_canvasSize; }
    // Inserts a picture into the current canvas and selects it; false (and a
    // toast from the canvas) for a picture that cannot be read.
    bool insertImage(const QString &path, float scaleX, float scaleY, bool background);
    // the same, a picture larger than the canvas shrunk to fit it whole (its
    // file read once), then the select tool
    bool insertFittedImage(const QString &path, bool background);
    // Reads the picture on a worker, the window going on meanwhile (the
    // panel shows that it loads), shrinks a larger one to the canvas (its
    // pixels too), then inserts it into the page on show and takes the
    // select tool. A load started before is given up; so
    // is a load when the pages are cleared or the panel is closed.
    void loadFittedImage(const QString &path, bool background);
    // the picture under way, if any
    CanvasPictureLoad *pictureLoad() const { return m_load; }
    // Leaves one empty page.
    void clearPages();

    OpenGLViewer *currentCanvas() const { return m_current; }
    int pageCount() const;
    int currentPageIndex() const { return m_pageIndex; }
    OpenGLViewer *page(int index) const;
    // Some page holds an item (shape, text, picture) or a pen stroke: what
    // closing the editor would lose.
    bool hasDrawing() const;
    // whether any editor alive holds a drawing (GUI thread)
    static bool anyHoldsDrawing();
    ThumbListForm *thumbList() const;
    // where the picture dialog opens: the folder of the last picture, else
    // the user's pictures folder, else home
    static QString pictureFolder();
    QButtonGroup *toolGroup() const;
    WidgetDashStyle *dashPicker() const { return m_dashPicker; }
    WidgetLineWidth *lineWidthPicker() const { return m_lineWidthPicker; }
    WidgetFillStyle *fillPicker() const { return m_fillPicker; }

signals:
    void viewChanged(QWidget *view);

public slots:
    void onEditorToolBtnGroupClicked(int id);
    void onViewModeChanged(OpenGLViewer::ViewToolMode mode);
    void on_editorImage_clicked();
    void on_editorRight_clicked();
    void on_editorDelete_clicked();
    void on_editorClear_clicked();
    void on_editorUndo_clicked();
    void on_editorRedo_clicked();
    void on_dashStyleDisplay_clicked();
    void on_fillStyleDisplay_clicked();
    void on_lineWidthDisplay_clicked();
    void onLineDashStyleChanged(int style);
    void onLineWidthChanged(int width);
    void onLineFillStyleChanged(int style);
    void on_btnNewPage_clicked();
    void onViewSelected(int index);
    void onViewRemoved(int index);
    void onViewImageChanged();
    void on_checkBoxPressure_toggled(bool checked);

protected:
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void addPage();
    // only the shown page and its neighbours keep GL resources
    void releaseFarPages();
    // the pickers set the page's style; the page's tool shows in the tool bar
    void connectPage(OpenGLViewer *view);
    void readSettings();
    void writeSettings();
    void togglePicker(WidgetBase *picker, QWidget *display);
    void clickToolButton(int mode);
    bool insertPicture(const QString &path, float scaleX, float scaleY, bool background);
    // the select tool after a picture came in
    void pictureInserted();
    void onPictureLoaded(const CanvasPicture::Result &picture, bool background);
    // the load under way given up, its sign gone
    void stopPictureLoad();
    void showLoadProgress();

    Ui::EditorPanelForm *ui;
    WidgetDashStyle *m_dashPicker;
    WidgetLineWidth *m_lineWidthPicker;
    WidgetFillStyle *m_fillPicker;
    QSize m_canvasSize = QSize(1024, 576);
    OpenGLViewer *m_current = nullptr;
    int m_pageIndex = -1;
    QTimer m_refreshTimer;
    CanvasPictureLoad *m_load = nullptr;
    // "正在载入图片…" over the pages while a picture loads, and its clock
    QLabel *m_loadSign = nullptr;
    QTimer m_loadTimer;
    // The style is written back only once it was read, so a panel that never
    // got a canvas does not overwrite the user's settings with its defaults.
    bool m_settingsLoaded = false;
};

#endif // EDITORPANELFORM_H
