#include "SampleTextEdit.h"

#include "AccessibleIdFence.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMenu>
#include <QMessageBox>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>

#include <cstring>

SampleTextEdit::SampleTextEdit(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_barGrid = new QGridLayout;
    m_barGrid->setContentsMargins(0, 0, 0, 1);
    m_barGrid->setSpacing(0);
    layout->addLayout(m_barGrid);
    // the text area must not take over what a screen reader knew of an
    // accessible that went just before (it would read as holding no text)
    AccessibleIdFence::renew();
    m_textEdit = new QTextEdit(this);
    m_textEdit->setAccessibleName(QStringLiteral("文本框"));
    m_textEdit->setStyleSheet(QStringLiteral("background-color: rgba(255, 255, 255, 0); border: 0px solid;"));
    m_textEdit->setFont(QFont(QStringLiteral("Microsoft YaHei"), 16));
    m_textEdit->setTextColor(QColor(QStringLiteral("#333333")));
    layout->addWidget(m_textEdit);
    layout->addItem(new QSpacerItem(1, 1, QSizePolicy::Minimum, QSizePolicy::Expanding));
    connect(m_textEdit, &QTextEdit::currentCharFormatChanged, this, &SampleTextEdit::currentCharFormatChanged);
    connect(m_textEdit, &QTextEdit::cursorPositionChanged, this, &SampleTextEdit::cursorPositionChanged);

    m_menu = new QMenu(this);
    m_menu->hide();
    setupFileActions();
    setupEditActions();
    setupTextActions();
    QMenu *help = m_menu->addMenu(QStringLiteral("Help"));
    help->addAction(QStringLiteral("About"), this, &SampleTextEdit::about);
    help->addAction(QStringLiteral("About &Qt"), qApp, &QApplication::aboutQt);

    fontChanged(m_textEdit->font());
    colorChanged(m_textEdit->textColor());
    alignmentChanged(m_textEdit->alignment());
    followDocument();

    // Cut and Copy follow the selection.
    m_actionCut->setEnabled(false);
    m_actionCopy->setEnabled(false);
    connect(m_textEdit, &QTextEdit::copyAvailable, m_actionCut, &QAction::setEnabled);
    connect(m_textEdit, &QTextEdit::copyAvailable, m_actionCopy, &QAction::setEnabled);
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &SampleTextEdit::clipboardDataChanged);

    // typing goes to the text area whoever gives the box the focus
    setFocusProxy(m_textEdit);
    m_textEdit->setFocus();
    setCurrentFileName(QString());

    m_grabTimer = new QTimer(this);
    connect(m_grabTimer, &QTimer::timeout, this, &SampleTextEdit::onGrabTimer);
    m_grabTimer->start(100);
}

SampleTextEdit::~SampleTextEdit() = default;

void SampleTextEdit::followDocument()
{
    QTextDocument *doc = m_textEdit->document();
    connect(doc, &QTextDocument::modificationChanged, m_actionSave, &QAction::setEnabled, Qt::UniqueConnection);
    connect(doc, &QTextDocument::modificationChanged, this, &QWidget::setWindowModified, Qt::UniqueConnection);
    connect(doc, &QTextDocument::undoAvailable, m_actionUndo, &QAction::setEnabled, Qt::UniqueConnection);
    connect(doc, &QTextDocument::redoAvailable, m_actionRedo, &QAction::setEnabled, Qt::UniqueConnection);
    setWindowModified(doc->isModified());
    m_actionSave->setEnabled(doc->isModified());
    m_actionUndo->setEnabled(doc->isUndoAvailable());
    m_actionRedo->setEnabled(doc->isRedoAvailable());
}

void SampleTextEdit::setDocument(QTextDocument *document)
{
    QTextDocument *old = m_textEdit->document();
    if (!document) {
        // the box's own empty document, kept for its life (a document the
        // text edit made itself would go with the next one set)
        if (!m_blank)
            m_blank = new QTextDocument(this);
        else if (m_blank != old && (!m_blank->isEmpty() || m_blank->isUndoAvailable() || m_blank->isRedoAvailable()))
            m_blank->clear();
        document = m_blank;
    }
    if (document == old)
        return;
    disconnect(old, nullptr, m_actionSave, nullptr);
    disconnect(old, nullptr, m_actionUndo, nullptr);
    disconnect(old, nullptr, m_actionRedo, nullptr);
    disconnect(old, nullptr, this, nullptr);
    // the text area's font first: the bars then follow the document's own
    // format once, not the plain default's on the way
    document->setDefaultFont(m_textEdit->font());
    m_textEdit->setDocument(document);
    QTextDocument *doc = m_textEdit->document();
    if (doc->isEmpty())
        m_textEdit->setTextColor(QColor(QStringLiteral("#333333")));
    followDocument();
    fontChanged(m_textEdit->currentFont());
    colorChanged(m_textEdit->textColor());
    alignmentChanged(m_textEdit->alignment());
}

QTextDocument *SampleTextEdit::document() const
{
    return m_textEdit->document();
}

void SampleTextEdit::setEditSize(int w, int h)
{
    m_sizeFixed = true;
    m_textEdit->setFixedSize(w, h);
    setFixedSize(w, h + BandHeight);
}

void SampleTextEdit::resetEditSize()
{
    if (!m_sizeFixed)
        return;
    m_sizeFixed = false;
    const QSize any(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    m_textEdit->setMinimumSize(0, 0);
    m_textEdit->setMaximumSize(any);
    setMinimumSize(0, 0);
    setMaximumSize(any);
    adjustSize();
}

void SampleTextEdit::moveTextTo(const QPoint &p)
{
    move(p - m_textEdit->pos());
}

QRect SampleTextEdit::textGeometry() const
{
    return QRect(pos() + m_textEdit->pos(), m_textEdit->size());
}

QImage SampleTextEdit::textImage() const
{
    // Below the end of the text the area is empty: trimmed away below, so
    // not drawn at all. The whole area when the document is not laid out to
    // the area's width (a size not yet applied).
    QSize size = m_textEdit->size();
    const QWidget *viewport = m_textEdit->viewport();
    const QTextDocument *doc = m_textEdit->document();
    const bool laidOut = m_textEdit->lineWrapMode() != QTextEdit::WidgetWidth
                         || qAbs(doc->pageSize().width() - viewport->width()) < 0.5;
    if (laidOut && !m_textEdit->testAttribute(Qt::WA_PendingResizeEvent)) {
        const int reach = viewport->geometry().top() + qCeil(doc->size().height()) + 2;
        size.setHeight(qBound(1, reach, size.height()));
    }
    size = size.expandedTo(QSize(1, 1));
    // The text is drawn into a picture kept for the next time: a fresh one
    // for every text costs more than the text (its memory is new to the
    // process each time). Only its top-left part of that size is used.
    if (m_picture.width() < size.width() || m_picture.height() < size.height())
        m_picture = QImage(size.expandedTo(m_picture.size()), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y)
        std::memset(m_picture.scanLine(y), 0, size_t(size.width()) * sizeof(QRgb));
    if (!drawDocument(size))
        m_textEdit->render(&m_picture, QPoint(), QRegion(QRect(QPoint(), size)), QWidget::DrawChildren);
    // the canvas keeps every text's picture: the empty part of a large text
    // area is left out (the picture hangs from its top-left corner)
    return trimmed(m_picture, size);
}

bool SampleTextEdit::drawDocument(const QSize &size) const
{
    // The text area at rest shows its document and nothing else: no cursor
    // (it has no focus), no selection, no scroll bar, not scrolled, laid out
    // to its width. The document is then drawn straight into the picture as
    // the area draws it, without a paint of the widgets around it; anything
    // else is left to the widgets.
    const QWidget *viewport = m_textEdit->viewport();
    const QTextDocument *doc = m_textEdit->document();
    if (m_textEdit->hasFocus() || !m_textEdit->isEnabled() || m_textEdit->textCursor().hasSelection()
        || !m_textEdit->extraSelections().isEmpty() || m_textEdit->lineWrapMode() != QTextEdit::WidgetWidth
        || qAbs(doc->pageSize().width() - viewport->width()) >= 0.5
        || m_textEdit->testAttribute(Qt::WA_PendingResizeEvent) || viewport->testAttribute(Qt::WA_PendingResizeEvent)
        || (doc->isEmpty() && !m_textEdit->placeholderText().isEmpty()))
        return false;
    for (const QScrollBar *bar : {m_textEdit->horizontalScrollBar(), m_textEdit->verticalScrollBar()}) {
        if (bar->value() != 0 || bar->isVisibleTo(m_textEdit))
            return false;
    }
    QPainter painter(&m_picture);
    painter.translate(viewport->pos());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = m_textEdit->palette();
    context.clip = QRectF(QRect(QPoint(), viewport->size()).intersected(QRect(-viewport->pos(), size)));
    painter.setClipRect(context.clip);
    doc->documentLayout()->draw(&painter, context);
    return true;
}

namespace {
// how many pixels of a line are looked at together for ink
const int ClearBlock = 16;

// whether ClearBlock pixels from there on are all clear
inline bool clearPixels(const QRgb *pixels)
{
    QRgb alpha = 0;
    for (int i = 0; i < ClearBlock; ++i)
        alpha |= pixels[i];
    return qAlpha(alpha) == 0;
}
} // namespace

QImage SampleTextEdit::trimmed(const QImage &picture)
{
    return trimmed(picture, picture.size());
}

QImage SampleTextEdit::trimmed(const QImage &picture, const QSize &area)
{
    const QImage image = picture.format() == QImage::Format_ARGB32_Premultiplied
                             ? picture
                             : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = qMin(area.width(), image.width());
    const int height = qMin(area.height(), image.height());
    int right = 0;
    int bottom = 0;
    for (int y = 0; y < height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        // from the right edge: the clear end of a line (most of a text
        // area's) passed a block of pixels at a time, then pixel by pixel
        int x = width;
        while (x >= ClearBlock && clearPixels(line + x - ClearBlock))
            x -= ClearBlock;
        while (x > 0 && qAlpha(line[x - 1]) == 0)
            --x;
        if (x > 0) {
            right = qMax(right, x);
            bottom = y + 1;
        }
    }
    return image.copy(0, 0, qMax(right, 1), qMax(bottom, 1));
}

bool SampleTextEdit::maybeSave()
{
    if (!m_textEdit->document()->isModified())
        return true;
    const auto answer = QMessageBox::warning(
        this, QCoreApplication::applicationName(),
        QStringLiteral("The document has been modified.\nDo you want to save your changes?"),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    if (answer == QMessageBox::Save)
        return fileSave();
    return answer != QMessageBox::Cancel;
}

void SampleTextEdit::setCurrentFileName(const QString &fileName)
{
    m_fileName = fileName;
    m_textEdit->document()->setModified(false);
    const QString shown = fileName.isEmpty() ? QStringLiteral("untitled.txt") : QFileInfo(fileName).fileName();
    setWindowTitle(QStringLiteral("%1[*] - %2").arg(shown, QCoreApplication::applicationName()));
    setWindowModified(false);
}

void SampleTextEdit::fileNew()
{
    if (maybeSave()) {
        m_textEdit->clear();
        setCurrentFileName(QString());
    }
}

QString SampleTextEdit::text() const
{
    return QStringLiteral("LALA");
}

QSize SampleTextEdit::getMinSize() const
{
    return QSize(0, 0);
}

void SampleTextEdit::fileOpen()
{
    QFileDialog dialog(this, QStringLiteral("Open File..."));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setMimeTypeFilters({QStringLiteral("text/plain"), QStringLiteral("text/html")});
    dialog.exec(); // the box edits text for the canvas; it opens no files
}

bool SampleTextEdit::fileSave()
{
    if (m_fileName.isEmpty() || m_fileName.startsWith(QLatin1String(":/")))
        return fileSaveAs();
    QTextDocumentWriter writer(m_fileName);
    const bool ok = writer.write(m_textEdit->document());
    if (ok)
        m_textEdit->document()->setModified(false);
    return ok;
}

bool SampleTextEdit::fileSaveAs()
{
    QFileDialog dialog(this, QStringLiteral("Save as..."));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setMimeTypeFilters({QStringLiteral("text/plain"), QStringLiteral("text/html"),
                               QStringLiteral("application/vnd.oasis.opendocument.text")});
    dialog.setDefaultSuffix(QStringLiteral("odt"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    m_fileName = dialog.selectedFiles().first();
    return fileSave();
}

void SampleTextEdit::filePrint() {}

void SampleTextEdit::filePrintPreview() {}

void SampleTextEdit::filePrintPdf() {}

void SampleTextEdit::printPreview(QPrinter *) {}

void SampleTextEdit::about()
{
    QMessageBox::about(this, QStringLiteral("About"),
                       QStringLiteral("This example demonstrates Qt's rich text editing facilities in action, "
                                      "providing an example document for you to experiment with."));
}

void SampleTextEdit::emitTwoSignals()
{
    emit geoChanged(textGeometry());
    // the picture is drawn only for someone who takes it
    if (isSignalConnected(QMetaMethod::fromSignal(&SampleTextEdit::grabChanged)))
        emit grabChanged(textImage());
}

void SampleTextEdit::onGrabTimer()
{
    if (isVisible())
        emitTwoSignals();
}

void SampleTextEdit::closeEvent(QCloseEvent *event)
{
    if (maybeSave())
        event->accept();
    else
        event->ignore();
}

void SampleTextEdit::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    emit geoChanged(textGeometry());
}

void SampleTextEdit::hideEvent(QHideEvent *event)
{
    reportText();
    QWidget::hideEvent(event);
}

void SampleTextEdit::reportText()
{
    m_textEdit->clearFocus();
    emitTwoSignals();
}

void SampleTextEdit::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_textEdit->setFocus();
}

void SampleTextEdit::mousePressEvent(QMouseEvent *event)
{
    m_lastX = event->globalPos().x();
    m_lastY = event->globalPos().y();
    m_textEdit->hide();
}

void SampleTextEdit::mouseMoveEvent(QMouseEvent *event)
{
    if (!isVisible())
        return;
    const QPoint delta = event->globalPos() - QPoint(m_lastX, m_lastY);
    emit geoChanged(QRect(pos() + delta + QPoint(0, m_textEdit->y()), m_textEdit->size()));
    move(pos() + delta);
    m_lastX = event->globalPos().x();
    m_lastY = event->globalPos().y();
}

void SampleTextEdit::mouseReleaseEvent(QMouseEvent *event)
{
    Q_UNUSED(event)
    m_textEdit->show();
    m_textEdit->setFocus(); // typing goes on where it was
}

void SampleTextEdit::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.fillRect(QRect(QPoint(0, 0), QPoint(width() - 1, m_textEdit->y() - 1)), Qt::white);
}
