#include "SampleTextEdit.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QMenu>
#include <QMessageBox>
#include <QMetaMethod>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocumentWriter>
#include <QTextEdit>
#include <QTextList>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
const char kIconFolder[] = ":/homework/homework/editor/textEditImage";
// Tool-bar rows; two of them and the band's spare line make BandHeight.
const int kBarHeight = 27;

QIcon themedIcon(const QString &themeName, const QString &file)
{
    return QIcon::fromTheme(themeName, QIcon(QLatin1String(kIconFolder) + file));
}

QPixmap colorSwatch(const QColor &color)
{
    QPixmap pix(16, 16);
    pix.fill(color);
    return pix;
}
}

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
    if (document && document == old)
        return;
    disconnect(old, nullptr, m_actionSave, nullptr);
    disconnect(old, nullptr, m_actionUndo, nullptr);
    disconnect(old, nullptr, m_actionRedo, nullptr);
    disconnect(old, nullptr, this, nullptr);
    const QFont font = m_textEdit->font();
    m_textEdit->setDocument(document);
    QTextDocument *doc = m_textEdit->document();
    doc->setDefaultFont(font);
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

QToolBar *SampleTextEdit::addBar(const QString &title)
{
    auto *bar = new QToolBar(title, this);
    bar->setFixedHeight(kBarHeight);
    bar->setIconSize(QSize(16, 16));
    return bar;
}

QAction *SampleTextEdit::addAction(QToolBar *bar, QMenu *menu, const QString &themeName, const QString &file,
                                   const QString &text, const QKeySequence &shortcut)
{
    auto *a = new QAction(themedIcon(themeName, file), text, this);
    a->setShortcut(shortcut);
    // The shortcuts belong to the box: the window around it keeps its own
    // (the canvas's Ctrl+Z and Ctrl+Y above all).
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    QWidget::addAction(a);
    if (bar)
        bar->addAction(a);
    if (menu)
        menu->addAction(a);
    return a;
}

void SampleTextEdit::setupFileActions()
{
    QToolBar *bar = addBar(QStringLiteral("File Actions"));
    bar->hide();
    QMenu *menu = m_menu->addMenu(QStringLiteral("&File"));
    m_actionSave = addAction(bar, menu, QStringLiteral("document-save"), QStringLiteral("/filesave.png"),
                             QStringLiteral("&Save"), QKeySequence::Save);
    connect(m_actionSave, &QAction::triggered, this, &SampleTextEdit::fileSave);
    m_actionSave->setEnabled(false);
    QAction *a = menu->addAction(QStringLiteral("Save &As..."));
    connect(a, &QAction::triggered, this, &SampleTextEdit::fileSaveAs);
    menu->addSeparator();
    a = addAction(bar, menu, QStringLiteral("document-print"), QStringLiteral("/fileprint.png"),
                  QStringLiteral("&Print..."), QKeySequence::Print);
    connect(a, &QAction::triggered, this, &SampleTextEdit::filePrint);
    a = menu->addAction(themedIcon(QStringLiteral("fileprint"), QStringLiteral("/fileprint.png")),
                        QStringLiteral("Print Preview..."));
    connect(a, &QAction::triggered, this, &SampleTextEdit::filePrintPreview);
    a = addAction(bar, menu, QStringLiteral("exportpdf"), QStringLiteral("/exportpdf.png"),
                  QStringLiteral("&Export PDF..."), Qt::CTRL + Qt::Key_D);
    connect(a, &QAction::triggered, this, &SampleTextEdit::filePrintPdf);
    menu->addSeparator();
    a = menu->addAction(QStringLiteral("&Quit"), this, &QWidget::close);
    a->setShortcut(Qt::CTRL + Qt::Key_Q);
}

void SampleTextEdit::setupEditActions()
{
    QToolBar *bar = addBar(QStringLiteral("Edit Actions"));
    m_barGrid->addWidget(bar, 0, 0);
    QMenu *menu = m_menu->addMenu(QStringLiteral("&Edit"));
    m_actionUndo = addAction(bar, menu, QStringLiteral("edit-undo"), QStringLiteral("/editundo.png"),
                             QStringLiteral("&Undo"), QKeySequence::Undo);
    connect(m_actionUndo, &QAction::triggered, m_textEdit, &QTextEdit::undo);
    m_actionRedo = addAction(bar, menu, QStringLiteral("edit-redo"), QStringLiteral("/editredo.png"),
                             QStringLiteral("&Redo"), QKeySequence::Redo);
    connect(m_actionRedo, &QAction::triggered, m_textEdit, &QTextEdit::redo);
    menu->addSeparator();
    m_actionCut = addAction(bar, menu, QStringLiteral("edit-cut"), QStringLiteral("/editcut.png"),
                            QStringLiteral("Cu&t"), QKeySequence::Cut);
    connect(m_actionCut, &QAction::triggered, m_textEdit, &QTextEdit::cut);
    m_actionCopy = addAction(bar, menu, QStringLiteral("edit-copy"), QStringLiteral("/editcopy.png"),
                             QStringLiteral("&Copy"), QKeySequence::Copy);
    connect(m_actionCopy, &QAction::triggered, m_textEdit, &QTextEdit::copy);
    m_actionPaste = addAction(bar, menu, QStringLiteral("edit-paste"), QStringLiteral("/editpaste.png"),
                              QStringLiteral("&Paste"), QKeySequence::Paste);
    connect(m_actionPaste, &QAction::triggered, m_textEdit, &QTextEdit::paste);
}

void SampleTextEdit::setupTextActions()
{
    QToolBar *bar = addBar(QStringLiteral("Format Actions"));
    m_barGrid->addWidget(bar, 0, 1);
    QMenu *menu = m_menu->addMenu(QStringLiteral("F&ormat"));

    m_actionTextBold = addAction(bar, menu, QStringLiteral("format-text-bold"), QStringLiteral("/textbold.png"),
                                 QStringLiteral("&Bold"), Qt::CTRL + Qt::Key_B);
    QFont bold;
    bold.setBold(true);
    m_actionTextBold->setFont(bold);
    m_actionTextBold->setCheckable(true);
    connect(m_actionTextBold, &QAction::triggered, this, &SampleTextEdit::textBold);

    m_actionTextItalic = addAction(bar, menu, QStringLiteral("format-text-italic"),
                                   QStringLiteral("/textitalic.png"), QStringLiteral("&Italic"),
                                   Qt::CTRL + Qt::Key_I);
    QFont italic;
    italic.setItalic(true);
    m_actionTextItalic->setFont(italic);
    m_actionTextItalic->setCheckable(true);
    connect(m_actionTextItalic, &QAction::triggered, this, &SampleTextEdit::textItalic);

    m_actionTextUnderline = addAction(bar, menu, QStringLiteral("format-text-underline"),
                                      QStringLiteral("/textunder.png"), QStringLiteral("&Underline"),
                                      Qt::CTRL + Qt::Key_U);
    QFont underline;
    underline.setUnderline(true);
    m_actionTextUnderline->setFont(underline);
    m_actionTextUnderline->setCheckable(true);
    connect(m_actionTextUnderline, &QAction::triggered, this, &SampleTextEdit::textUnderline);
    menu->addSeparator();

    auto *group = new QActionGroup(this);
    connect(group, &QActionGroup::triggered, this, &SampleTextEdit::textAlign);
    m_actionAlignLeft = addAction(nullptr, nullptr, QStringLiteral("format-justify-left"),
                                  QStringLiteral("/textleft.png"), QStringLiteral("&Left"), Qt::CTRL + Qt::Key_L);
    m_actionAlignCenter = addAction(nullptr, nullptr, QStringLiteral("format-justify-center"),
                                    QStringLiteral("/textcenter.png"), QStringLiteral("C&enter"),
                                    Qt::CTRL + Qt::Key_E);
    m_actionAlignRight = addAction(nullptr, nullptr, QStringLiteral("format-justify-right"),
                                   QStringLiteral("/textright.png"), QStringLiteral("&Right"), Qt::CTRL + Qt::Key_R);
    m_actionAlignJustify = addAction(nullptr, nullptr, QStringLiteral("format-justify-fill"),
                                     QStringLiteral("/textjustify.png"), QStringLiteral("&Justify"),
                                     Qt::CTRL + Qt::Key_J);
    for (QAction *a : {m_actionAlignLeft, m_actionAlignCenter, m_actionAlignRight, m_actionAlignJustify}) {
        a->setCheckable(true);
        group->addAction(a);
    }
    bar->addActions(group->actions());
    menu->addActions(group->actions());
    menu->addSeparator();

    m_actionTextColor = new QAction(colorSwatch(Qt::black), QStringLiteral("&Color..."), this);
    connect(m_actionTextColor, &QAction::triggered, this, &SampleTextEdit::textColor);
    bar->addAction(m_actionTextColor);
    menu->addAction(m_actionTextColor);

    QToolBar *second = addBar(QStringLiteral("Format Actions"));
    m_barGrid->addWidget(second, 1, 0, 1, 3);
    m_comboStyle = new QComboBox(second);
    second->addWidget(m_comboStyle);
    m_comboStyle->addItems({QStringLiteral("Standard"), QStringLiteral("Bullet List (Disc)"),
                            QStringLiteral("Bullet List (Circle)"), QStringLiteral("Bullet List (Square)"),
                            QStringLiteral("Ordered List (Decimal)"), QStringLiteral("Ordered List (Alpha lower)"),
                            QStringLiteral("Ordered List (Alpha upper)"), QStringLiteral("Ordered List (Roman lower)"),
                            QStringLiteral("Ordered List (Roman upper)")});
    connect(m_comboStyle, QOverload<int>::of(&QComboBox::activated), this, &SampleTextEdit::textStyle);

    m_comboFont = new QFontComboBox(second);
    second->addWidget(m_comboFont);
    connect(m_comboFont, &QComboBox::textActivated, this, &SampleTextEdit::textFamily);

    m_comboSize = new QComboBox(second);
    m_comboSize->setObjectName(QStringLiteral("comboSize"));
    second->addWidget(m_comboSize);
    m_comboSize->setEditable(true);
    for (int size : QFontDatabase::standardSizes())
        m_comboSize->addItem(QString::number(size));
    m_comboSize->setCurrentIndex(m_comboSize->findText(QString::number(QApplication::font().pointSize())));
    connect(m_comboSize, &QComboBox::textActivated, this, &SampleTextEdit::textSize);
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
    QImage image(m_textEdit->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    m_textEdit->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // the canvas keeps every text's picture: the empty part of a large text
    // area is left out (the picture hangs from its top-left corner)
    return trimmed(image);
}

QImage SampleTextEdit::trimmed(const QImage &picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int right = 0;
    int bottom = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = image.width() - 1; x >= 0; --x) {
            if (qAlpha(line[x]) != 0) {
                right = qMax(right, x + 1);
                bottom = y + 1;
                break;
            }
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

void SampleTextEdit::mergeFormatOnWordOrSelection(const QTextCharFormat &format)
{
    QTextCursor cursor = m_textEdit->textCursor();
    if (!cursor.hasSelection())
        cursor.select(QTextCursor::WordUnderCursor);
    cursor.mergeCharFormat(format);
    m_textEdit->mergeCurrentCharFormat(format);
}

void SampleTextEdit::textBold()
{
    QTextCharFormat fmt;
    fmt.setFontWeight(m_actionTextBold->isChecked() ? QFont::Bold : QFont::Normal);
    mergeFormatOnWordOrSelection(fmt);
}

void SampleTextEdit::textUnderline()
{
    QTextCharFormat fmt;
    fmt.setFontUnderline(m_actionTextUnderline->isChecked());
    mergeFormatOnWordOrSelection(fmt);
}

void SampleTextEdit::textItalic()
{
    QTextCharFormat fmt;
    fmt.setFontItalic(m_actionTextItalic->isChecked());
    mergeFormatOnWordOrSelection(fmt);
}

void SampleTextEdit::textFamily(const QString &family)
{
    QTextCharFormat fmt;
    fmt.setFontFamily(family);
    mergeFormatOnWordOrSelection(fmt);
}

void SampleTextEdit::textSize(const QString &size)
{
    const qreal pointSize = size.toFloat();
    if (pointSize > 0) {
        QTextCharFormat fmt;
        fmt.setFontPointSize(pointSize);
        mergeFormatOnWordOrSelection(fmt);
    }
}

void SampleTextEdit::textStyle(int styleIndex)
{
    QTextCursor cursor = m_textEdit->textCursor();
    if (styleIndex == 0) {
        if (QTextList *list = cursor.currentList())
            list->remove(cursor.block());
        QTextBlockFormat plain = cursor.blockFormat();
        plain.setObjectIndex(-1);
        plain.setIndent(0);
        cursor.setBlockFormat(plain);
        return;
    }
    static const QTextListFormat::Style styles[] = {
        QTextListFormat::ListDisc,       QTextListFormat::ListCircle,     QTextListFormat::ListSquare,
        QTextListFormat::ListDecimal,    QTextListFormat::ListLowerAlpha, QTextListFormat::ListUpperAlpha,
        QTextListFormat::ListLowerRoman, QTextListFormat::ListUpperRoman};
    if (styleIndex < 1 || styleIndex > 8)
        return;
    cursor.beginEditBlock();
    QTextBlockFormat blockFmt = cursor.blockFormat();
    QTextListFormat listFmt;
    if (cursor.currentList()) {
        listFmt = cursor.currentList()->format();
    } else {
        listFmt.setIndent(blockFmt.indent() + 1);
        blockFmt.setIndent(0);
        cursor.setBlockFormat(blockFmt);
    }
    listFmt.setStyle(styles[styleIndex - 1]);
    cursor.createList(listFmt);
    cursor.endEditBlock();
}

void SampleTextEdit::textColor()
{
    const QColor col = QColorDialog::getColor(m_textEdit->textColor(), this);
    if (!col.isValid())
        return;
    QTextCharFormat fmt;
    fmt.setForeground(col);
    mergeFormatOnWordOrSelection(fmt);
    colorChanged(col);
}

void SampleTextEdit::textAlign(QAction *action)
{
    if (action == m_actionAlignLeft)
        m_textEdit->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    else if (action == m_actionAlignCenter)
        m_textEdit->setAlignment(Qt::AlignHCenter);
    else if (action == m_actionAlignRight)
        m_textEdit->setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    else if (action == m_actionAlignJustify)
        m_textEdit->setAlignment(Qt::AlignJustify);
}

void SampleTextEdit::currentCharFormatChanged(const QTextCharFormat &format)
{
    fontChanged(format.font());
    colorChanged(format.foreground().color());
}

void SampleTextEdit::cursorPositionChanged()
{
    alignmentChanged(m_textEdit->alignment());
}

void SampleTextEdit::clipboardDataChanged()
{
    if (const QMimeData *md = QApplication::clipboard()->mimeData())
        m_actionPaste->setEnabled(md->hasText());
}

void SampleTextEdit::fontChanged(const QFont &font)
{
    m_comboFont->setCurrentIndex(
        m_comboFont->findText(QFontInfo(font).family(), Qt::MatchExactly | Qt::MatchCaseSensitive));
    m_comboSize->setCurrentIndex(m_comboSize->findText(QString::number(font.pointSize())));
    m_actionTextBold->setChecked(font.weight() > 57);
    m_actionTextItalic->setChecked(font.italic());
    m_actionTextUnderline->setChecked(font.underline());
}

void SampleTextEdit::colorChanged(const QColor &color)
{
    m_actionTextColor->setIcon(colorSwatch(color));
}

void SampleTextEdit::alignmentChanged(Qt::Alignment alignment)
{
    if (alignment & Qt::AlignLeft)
        m_actionAlignLeft->setChecked(true);
    else if (alignment & Qt::AlignHCenter)
        m_actionAlignCenter->setChecked(true);
    else if (alignment & Qt::AlignRight)
        m_actionAlignRight->setChecked(true);
    else if (alignment & Qt::AlignJustify)
        m_actionAlignJustify->setChecked(true);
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
