#include "EditorPanelForm.h"
#include "ui_EditorPanelForm.h"

#include "EditorStyleSettings.h"
#include "KivConfig.h"
#include "GraphicsPenItem.h"
#include "KeyboardFocusMark.h"
#include "OpenGLScene.h"
#include "CanvasPictureLoad.h"
#include "StyledMessageBox.h"
#include "ThumbListForm.h"
#include "WidgetDashStyle.h"
#include "WidgetFillStyle.h"
#include "WidgetLineWidth.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHideEvent>
#include <QLabel>
#include <QShortcut>
#include <QStackedWidget>
#include <QStandardPaths>

#include <cstdlib>

namespace {
const char kPickerStyle[] = "border:1px solid #999999;                                          "
                            "background-color: rgb(58, 64, 72);";
const char kTickImage[] = ":/homework/homework/pass.png";
// where the picture dialog opened a picture last
const char kPictureFolderKey[] = "editor.pictureFolder";

// every editor alive, for the question asked before the program quits
QList<EditorPanelForm *> &livePanels()
{
    static QList<EditorPanelForm *> panels;
    return panels;
}
}

EditorPanelForm::EditorPanelForm(QWidget *parent)
    : QWidget(parent),
      ui(new Ui::EditorPanelForm),
      m_dashPicker(new WidgetDashStyle(this, QStringLiteral("dashPicker"))),
      m_lineWidthPicker(new WidgetLineWidth(this, QStringLiteral("lineWidthPicker"))),
      m_fillPicker(new WidgetFillStyle(this, QStringLiteral("fillPicker")))
{
    ui->setupUi(this);
    for (WidgetBase *picker : {static_cast<WidgetBase *>(m_dashPicker), static_cast<WidgetBase *>(m_lineWidthPicker),
                               static_cast<WidgetBase *>(m_fillPicker)}) {
        picker->setFixedSize(75, 100);
        picker->setStyleSheet(QString::fromUtf8(kPickerStyle));
        picker->hide();
    }

    const QList<QAbstractButton *> tools{ui->editorSelect,  ui->editorPen,           ui->editorRectangle,
                                         ui->editorTriangle, ui->editorEllipse,      ui->editorParallelogram,
                                         ui->editorLine,     ui->editorText,         ui->editorPolygon,
                                         ui->editorPolyLine, ui->editorEraser,       ui->editorArrow};
    // The tools are one Tab stop, the chosen one; arrows move between them
    // and choose (as in a group of radio buttons). Qt keeps this up each
    // time the choice changes; here it is set for the first one.
    for (int id = 0; id < tools.size(); ++id) {
        ui->btnGroupTool->setId(tools.at(id), id);
        tools.at(id)->setFocusPolicy(tools.at(id)->isChecked() ? Qt::TabFocus : Qt::NoFocus);
    }

    // Ctrl+Z and Ctrl+Y act at every press, tapped fast or held: as the
    // buttons' own shortcuts they would hold the button down for a moment
    // and take all the presses within it for one.
    const std::pair<QAbstractButton *, void (EditorPanelForm::*)()> history[] = {
        {ui->editorUndo, &EditorPanelForm::on_editorUndo_clicked},
        {ui->editorRedo, &EditorPanelForm::on_editorRedo_clicked}};
    for (const auto &step : history) {
        auto *keys = new QShortcut(step.first->shortcut(), this);
        keys->setObjectName(step.first->objectName() + QLatin1String("Keys"));
        step.first->setShortcut(QKeySequence());
        connect(keys, &QShortcut::activated, this, step.second);
    }
    // The other buttons' keys (the tools, 对号, 删除) choose or act at once
    // as well: a button's own shortcut clicks it only as it comes up a moment
    // later, so a key typed right after a tool's key met the tool before
    // (Alt+T and Enter at full speed placed no text box, and the typing
    // went nowhere).
    for (QAbstractButton *button : findChildren<QAbstractButton *>()) {
        if (button->shortcut().isEmpty())
            continue;
        auto *keys = new QShortcut(button->shortcut(), this);
        keys->setObjectName(button->objectName() + QLatin1String("Keys"));
        button->setShortcut(QKeySequence());
        connect(keys, &QShortcut::activated, button, [button]() {
            if (button->isVisible() && button->isEnabled())
                button->click();
        });
    }

    connect(m_dashPicker, &WidgetDashStyle::lineDashStyleChanged, this, &EditorPanelForm::onLineDashStyleChanged);
    connect(m_lineWidthPicker, &WidgetLineWidth::lineWidthChanged, this, &EditorPanelForm::onLineWidthChanged);
    connect(m_fillPicker, &WidgetFillStyle::fillStyleChanged, this, &EditorPanelForm::onLineFillStyleChanged);

    TwoColorIndicator *indicator = ui->qwwTwoColorIndicator;
    indicator->setAttribute(Qt::WA_StyledBackground); // so its style sheet's border shows
    for (WidgetBase *picker : {static_cast<WidgetBase *>(m_dashPicker), static_cast<WidgetBase *>(m_lineWidthPicker),
                               static_cast<WidgetBase *>(m_fillPicker)}) {
        connect(indicator, &TwoColorIndicator::fgChanged, picker, &WidgetBase::setFgColor);
        connect(indicator, &TwoColorIndicator::bgChanged, picker, &WidgetBase::setBgColor);
    }
    connect(indicator, &TwoColorIndicator::fgChanged, ui->dashStyleDisplay, &WidgetDashStyleDisplay::setFgColor);
    connect(indicator, &TwoColorIndicator::fgChanged, ui->fillStyleDisplay, &WidgetFillStyleDisplay::setFgColor);
    connect(indicator, &TwoColorIndicator::fgChanged, ui->lineWidthDisplay, &WidgetLineWidthDisplay::setFgColor);
    connect(indicator, &TwoColorIndicator::bgChanged, ui->fillStyleDisplay, &WidgetFillStyleDisplay::setBgColor);

    connect(ui->widgetThumbList, &ThumbListForm::imageIndexSelected, this, &EditorPanelForm::onViewSelected);
    connect(ui->widgetThumbList, &ThumbListForm::imageIndexRemoved, this, &EditorPanelForm::onViewRemoved);
    connect(ui->btnGroupTool, &QButtonGroup::idClicked, this, &EditorPanelForm::onEditorToolBtnGroupClicked);

    connect(&m_refreshTimer, &QTimer::timeout, this, &EditorPanelForm::onViewImageChanged);
    m_refreshTimer.start(500);

    m_loadSign = new QLabel(this);
    m_loadSign->setObjectName(QStringLiteral("pictureLoadSign"));
    m_loadSign->setAlignment(Qt::AlignCenter);
    m_loadSign->setStyleSheet(QStringLiteral("QLabel { color: white; background-color: rgba(0, 68, 81, 220);"
                                             " border: 1px solid rgba(255, 255, 255, 90); border-radius: 6px;"
                                             " font: 12pt \"微软雅黑\"; padding: 10px 18px; }"));
    // found by its name by a screen reader (and before it shows)
    m_loadSign->setAccessibleName(QStringLiteral("正在载入图片…"));
    m_loadSign->hide();
    m_loadTimer.setInterval(100);
    connect(&m_loadTimer, &QTimer::timeout, this, &EditorPanelForm::showLoadProgress);
    livePanels().append(this);
}

EditorPanelForm::~EditorPanelForm()
{
    livePanels().removeOne(this);
    delete m_load; // stops the worker; its result will find no one
    m_load = nullptr;
    writeSettings();
    delete ui;
}

int EditorPanelForm::pageCount() const
{
    return ui->viewStackedWidget->count();
}

OpenGLViewer *EditorPanelForm::page(int index) const
{
    return qobject_cast<OpenGLViewer *>(ui->viewStackedWidget->widget(index));
}

bool EditorPanelForm::hasDrawing() const
{
    // A page holds a drawing once it has an item (shape, text, picture) or a
    // stroke of the pen; the pen's own item is on every page.
    for (int i = 0; i < pageCount(); ++i) {
        OpenGLViewer *view = page(i);
        if (!view)
            continue;
        if (OpenGLScene *items = view->layer(OpenGLViewer::ItemLayer); items && items->childCount() > 0)
            return true;
        const GraphicsPenItem *pen = view->penItem();
        if (pen && (!pen->doneStrokes().isEmpty() || !pen->currentStroke().points.isEmpty()))
            return true;
    }
    return false;
}

bool EditorPanelForm::anyHoldsDrawing()
{
    for (const EditorPanelForm *panel : livePanels())
        if (panel->hasDrawing())
            return true;
    return false;
}

ThumbListForm *EditorPanelForm::thumbList() const
{
    return ui->widgetThumbList;
}

QButtonGroup *EditorPanelForm::toolGroup() const
{
    return ui->btnGroupTool;
}

void EditorPanelForm::setCanvasSize(const QSize &size)
{
    if (size.width() != 0 && size.height() != 0)
        m_canvasSize = size;
    ui->viewStackedWidget->setFixedSize(m_canvasSize);
    readSettings();
    addPage();
}

void EditorPanelForm::readSettings()
{
    const EditorStyleSettings s = EditorStyleSettings::read(EditorStyleSettings::programConfig());
    ui->checkBoxPressure->setChecked(s.pressure);
    GraphicsPenItem::setPressureEnabled(s.pressure);
    for (WidgetBase *picker : {static_cast<WidgetBase *>(m_dashPicker), static_cast<WidgetBase *>(m_lineWidthPicker),
                               static_cast<WidgetBase *>(m_fillPicker)}) {
        picker->setFgColor(s.fgColor);
        picker->setBgColor(s.bgColor);
    }
    ui->fillStyleDisplay->setFgColor(s.fgColor);
    ui->fillStyleDisplay->setBgColor(s.bgColor);
    ui->lineWidthDisplay->setFgColor(s.fgColor);
    ui->dashStyleDisplay->setFgColor(s.fgColor);
    ui->qwwTwoColorIndicator->setFgColor(s.fgColor);
    ui->qwwTwoColorIndicator->setBgColor(s.bgColor);
    m_lineWidthPicker->setCurrentLineWidth(s.lineWidth);
    m_dashPicker->setDashStyle(s.dashStyle);
    m_fillPicker->setFillStyle(s.fillStyle);
    m_settingsLoaded = true;
}

void EditorPanelForm::writeSettings()
{
    if (!m_settingsLoaded)
        return;
    EditorStyleSettings s;
    s.fgColor = ui->qwwTwoColorIndicator->fgColor();
    s.bgColor = ui->qwwTwoColorIndicator->bgColor();
    s.lineWidth = m_lineWidthPicker->lineWidth();
    s.dashStyle = m_dashPicker->dashStyle();
    s.fillStyle = m_fillPicker->selectedRow();
    s.pressure = ui->checkBoxPressure->isChecked();
    s.write(EditorStyleSettings::programConfig());
}

void EditorPanelForm::addPage()
{
    auto *view = new OpenGLViewer(ui->viewStackedWidget);
    view->resize(m_canvasSize);
    KeyboardFocusMark::attach(view, QColor(255, 206, 85));
    view->setCurrentColorQuiet(ui->qwwTwoColorIndicator->fgColor());
    view->setBackColor(ui->qwwTwoColorIndicator->bgColor());
    view->setLineWidth(m_lineWidthPicker->lineWidth());
    view->setDashStyle(m_dashPicker->dashStyle());
    view->setFillType(m_fillPicker->selectedRow());

    connectPage(view);

    ui->viewStackedWidget->addWidget(view);
    // Tab reaches the page where it stands, between the bar and the pages'
    // list, not last in the window as a widget made this late would be
    QWidget::setTabOrder(ui->checkBoxPressure, view);
    ui->viewStackedWidget->setCurrentWidget(view);
    m_pageIndex = ui->viewStackedWidget->indexOf(view);
    ui->widgetThumbList->addImage(view->grabFramebuffer());
    if (m_current)
        view->setMode(m_current->mode());
    m_current = view;
    releaseFarPages();
    emit viewChanged(view);
}

void EditorPanelForm::releaseFarPages()
{
    QStackedWidget *stack = ui->viewStackedWidget;
    for (int i = 0; i < pageCount(); ++i) {
        OpenGLViewer *far = page(i);
        if (!far || std::abs(i - m_pageIndex) <= 1 || !far->holdsGraphics())
            continue;
        // the drawing goes on in a canvas without GL resources
        OpenGLViewer *next = far->handOver(stack);
        connectPage(next);
        stack->insertWidget(i, next);
        stack->removeWidget(far);
        far->deleteLater();
    }
}

void EditorPanelForm::connectPage(OpenGLViewer *view)
{
    connect(m_lineWidthPicker, &WidgetLineWidth::lineWidthChanged, view, &OpenGLViewer::setLineWidth);
    connect(m_dashPicker, &WidgetDashStyle::lineDashStyleChanged, view, &OpenGLViewer::setDashStyle);
    connect(m_fillPicker, &WidgetFillStyle::fillStyleChanged, view, &OpenGLViewer::setFillType);
    connect(ui->qwwTwoColorIndicator, &TwoColorIndicator::fgChanged, view, &OpenGLViewer::setCurrentColor);
    connect(ui->qwwTwoColorIndicator, &TwoColorIndicator::bgChanged, view, &OpenGLViewer::setBackColor);
    connect(view, &OpenGLViewer::modeChanged, this, &EditorPanelForm::onViewModeChanged);
    // the thumbnail shows an undo or redo at once, by button or by key
    connect(view, &OpenGLViewer::historyChanged, this, &EditorPanelForm::onViewImageChanged);
}

bool EditorPanelForm::insertPicture(const QString &path, float scaleX, float scaleY, bool background)
{
    if (!m_current || !m_current->insertImage(path, scaleX, scaleY, background))
        return false;
    pictureInserted();
    return true;
}

void EditorPanelForm::pictureInserted()
{
    m_current->setMode(OpenGLViewer::Select);
    ui->editorSelect->setChecked(true);
}

bool EditorPanelForm::insertImage(const QString &path, float scaleX, float scaleY, bool background)
{
    return insertPicture(path, scaleX, scaleY, background);
}

bool EditorPanelForm::insertFittedImage(const QString &path, bool background)
{
    if (!m_current || !m_current->insertFittedImage(path, background))
        return false;
    pictureInserted();
    return true;
}

void EditorPanelForm::loadFittedImage(const QString &path, bool background)
{
    if (!m_current)
        return;
    stopPictureLoad();
    m_load = new CanvasPictureLoad(path, m_canvasSize, this);
    connect(m_load, &CanvasPictureLoad::finished, this, [this, background](const CanvasPicture::Result &picture) {
        onPictureLoaded(picture, background);
    });
    showLoadProgress();
    m_loadSign->show();
    m_loadSign->raise();
    m_loadTimer.start();
}

void EditorPanelForm::showLoadProgress()
{
    if (!m_load)
        return;
    // the share of the file's bytes decoded so far
    const int percent = m_load->progress() / 10;
    const QString text = percent > 0 ? QStringLiteral("正在载入图片… %1%").arg(percent)
                                     : QStringLiteral("正在载入图片…");
    if (m_loadSign->text() == text)
        return;
    m_loadSign->setText(text);
    m_loadSign->setAccessibleName(text);
    m_loadSign->adjustSize();
    const QRect pages = ui->viewStackedWidget->geometry();
    QRect sign = m_loadSign->geometry();
    sign.moveCenter(ui->viewStackedWidget->parentWidget()->mapTo(this, pages.center()));
    m_loadSign->setGeometry(sign);
}

void EditorPanelForm::onPictureLoaded(const CanvasPicture::Result &picture, bool background)
{
    stopPictureLoad();
    // a panel closed meanwhile takes nothing in
    if (!isVisible() || !m_current)
        return;
    if (m_current->insertDecoded(picture, background))
        pictureInserted();
}

void EditorPanelForm::stopPictureLoad()
{
    m_loadTimer.stop();
    m_loadSign->hide();
    m_loadSign->setText(QString());
    m_loadSign->setAccessibleName(QStringLiteral("正在载入图片…"));
    if (!m_load)
        return;
    // the worker stops at its next step; nothing waits for it
    m_load->stop();
    m_load->deleteLater();
    m_load = nullptr;
}

void EditorPanelForm::hideEvent(QHideEvent *event)
{
    // closed, not made small: the picture under way is given up
    if (!event->spontaneous())
        stopPictureLoad();
    QWidget::hideEvent(event);
}

void EditorPanelForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_load) {
        m_loadSign->setText(QString());
        showLoadProgress();
    }
}

void EditorPanelForm::clearPages()
{
    stopPictureLoad();
    const int pages = pageCount();
    for (int i = 0; i < pages; ++i)
        ui->widgetThumbList->removeCurrent();
    if (m_current)
        m_current->clearAll();
}

void EditorPanelForm::closeEvent(QCloseEvent *event)
{
    writeSettings();
    QWidget::closeEvent(event);
}

void EditorPanelForm::onEditorToolBtnGroupClicked(int id)
{
    if (m_current)
        m_current->setMode(OpenGLViewer::ViewToolMode(id));
}

void EditorPanelForm::onViewModeChanged(OpenGLViewer::ViewToolMode mode)
{
    if (QAbstractButton *b = ui->btnGroupTool->button(int(mode)))
        b->setChecked(true);
}

void EditorPanelForm::clickToolButton(int mode)
{
    if (QAbstractButton *b = ui->btnGroupTool->button(mode))
        b->click();
}

QString EditorPanelForm::pictureFolder()
{
    if (const KivConfig *config = EditorStyleSettings::programConfig()) {
        const QString last = config->read(QLatin1String(kPictureFolderKey));
        if (!last.isEmpty() && QFileInfo(last).isDir())
            return last;
    }
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    return QDir::homePath();
}

void EditorPanelForm::on_editorImage_clicked()
{
    if (!m_current)
        return;
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("选择图像"), pictureFolder(),
                                                      QStringLiteral("图像(*.png *.jpeg *.jpg *.gif *.bmp)"));
    if (path.isEmpty())
        return;
    // the next picture is looked for where this one came from
    if (KivConfig *config = EditorStyleSettings::programConfig())
        config->setValue(QLatin1String(kPictureFolderKey), QFileInfo(path).absolutePath());
    // a picture larger than the canvas comes in whole, shrunk to fit; read
    // on a worker, as a large one takes seconds
    loadFittedImage(path, false);
}

void EditorPanelForm::on_editorRight_clicked()
{
    insertPicture(QString::fromLatin1(kTickImage), 1.0f, 1.0f, false);
}

void EditorPanelForm::on_editorDelete_clicked()
{
    if (m_current)
        m_current->deleteSelected();
}

void EditorPanelForm::on_editorClear_clicked()
{
    if (!m_current || !m_current->hasContent())
        return;
    const bool clear = StyledMessageBox::confirm(QStringLiteral("提示"), QStringLiteral("确定删除全部痕迹？"),
                                                 QStringLiteral("确定"), QStringLiteral("取消"));
    if (clear && m_current) {
        m_current->clearDrawing();
        onViewImageChanged();
    }
}

void EditorPanelForm::on_editorUndo_clicked()
{
    if (m_current)
        m_current->undo();
}

void EditorPanelForm::on_editorRedo_clicked()
{
    if (m_current)
        m_current->redo();
}

void EditorPanelForm::togglePicker(WidgetBase *picker, QWidget *display)
{
    picker->move(display->mapTo(this, QPoint(0, display->height())) - QPoint(10, 0));
    picker->setVisible(!picker->isVisible());
    picker->raise();
    // The open picker has the keyboard, however it was opened (arrows,
    // Enter, Esc): opened by a click, an Esc went past it to the panel's
    // host, which asked to close the panel while the picker stayed open.
    // The keyboard goes back where it was when the picker closes.
    if (picker->isVisible()) {
        QWidget *from = QApplication::focusWidget();
        if (display->hasFocus() || !from || !isAncestorOf(from) || from == picker)
            from = display;
        picker->takeKeyboard(from);
    }
    for (QWidget *other : {static_cast<QWidget *>(m_dashPicker), static_cast<QWidget *>(m_lineWidthPicker),
                           static_cast<QWidget *>(m_fillPicker)})
        if (other != picker)
            other->hide();
}

void EditorPanelForm::on_dashStyleDisplay_clicked()
{
    togglePicker(m_dashPicker, ui->dashStyleDisplay);
}

void EditorPanelForm::on_fillStyleDisplay_clicked()
{
    togglePicker(m_fillPicker, ui->fillStyleDisplay);
}

void EditorPanelForm::on_lineWidthDisplay_clicked()
{
    togglePicker(m_lineWidthPicker, ui->lineWidthDisplay);
}

void EditorPanelForm::onLineDashStyleChanged(int style)
{
    ui->dashStyleDisplay->setDashStyle(style);
    ui->fillStyleDisplay->setDashStyle(style);
}

void EditorPanelForm::onLineWidthChanged(int width)
{
    ui->lineWidthDisplay->setLineWidthChanged(width);
    ui->dashStyleDisplay->setLineWidth(width);
}

void EditorPanelForm::onLineFillStyleChanged(int style)
{
    ui->fillStyleDisplay->setFillStyle(style);
}

void EditorPanelForm::on_btnNewPage_clicked()
{
    if (pageCount() < MaxPages && m_current)
        addPage();
}

void EditorPanelForm::onViewSelected(int index)
{
    if (!m_current || index < 0 || index >= pageCount())
        return;
    const int mode = m_current->mode();
    ui->viewStackedWidget->setCurrentIndex(index);
    m_current = page(index);
    m_pageIndex = index;
    clickToolButton(mode);
    releaseFarPages();
    emit viewChanged(m_current);
}

void EditorPanelForm::onViewRemoved(int index)
{
    if (index < 0 || index >= pageCount())
        return;
    const int pagesBefore = pageCount();
    const int mode = m_current ? int(m_current->mode()) : -1;
    QWidget *gone = ui->viewStackedWidget->widget(index);
    ui->viewStackedWidget->removeWidget(gone);
    gone->deleteLater();
    if (index == 0)
        m_pageIndex = 0;
    else if (index == pagesBefore - 1)
        m_pageIndex = index - 1;
    if (m_pageIndex >= 0 && m_pageIndex < pageCount() && m_current) {
        m_current = page(m_pageIndex);
        ui->viewStackedWidget->setCurrentIndex(m_pageIndex);
        clickToolButton(mode);
    } else if (gone == m_current) {
        m_current = nullptr;
    }
    releaseFarPages();
    emit viewChanged(m_current);
}

void EditorPanelForm::onViewImageChanged()
{
    if (isVisible() && m_current)
        ui->widgetThumbList->updateCurrentImage(QPixmap::fromImage(m_current->grabFramebuffer()));
}

void EditorPanelForm::on_checkBoxPressure_toggled(bool checked)
{
    GraphicsPenItem::setPressureEnabled(checked);
}
