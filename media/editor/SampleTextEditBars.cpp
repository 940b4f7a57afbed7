// The box's tool bars and menu: their actions, and how they follow the
// format where the cursor stands.
#include "SampleTextEdit.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QMenu>
#include <QMimeData>
#include <QTextEdit>
#include <QToolBar>

namespace {
// Resource folder for the fallback icons. Every file name passed with it starts with a slash, so
// plain concatenation gives a full resource path.
const char kIconFolder[] = ":/homework/homework/editor/textEditImage";
// Tool-bar rows; two of them and the band's spare line make BandHeight.
const int kBarHeight = 27;

// Prefers the desktop theme's icon named themeName and falls back to the bundled image, so the
// bars still have icons where no theme provides them.
QIcon themedIcon(const QString &themeName, const QString &file)
{
    return QIcon::fromTheme(themeName, QIcon(QLatin1String(kIconFolder) + file));
}

// A plain 16 by 16 square of the colour, matching the bars' icon size, used as the colour action's
// icon.
QPixmap colorSwatch(const QColor &color)
{
    QPixmap pix(16, 16);
    pix.fill(color);
    return pix;
}
} // namespace

// Every bar gets the same fixed row height and icon size. The caller decides where it goes in the
// grid, or hides it.
QToolBar *SampleTextEdit::addBar(const QString &title)
{
    auto *bar = new QToolBar(title, this);
    bar->setFixedHeight(kBarHeight);
    bar->setIconSize(QSize(16, 16));
    return bar;
}

// Either bar or menu may be null. The alignment actions are made with both null so they can be put
// in their group first and added to bar and menu afterwards, in group order.
QAction *SampleTextEdit::addAction(QToolBar *bar, QMenu *menu, const QString &themeName, const QString &file,
                                   const QString &text, const QKeySequence &shortcut)
{
    auto *a = new QAction(themedIcon(themeName, file), text, this);
    a->setShortcut(shortcut);
    // The shortcuts belong to the box: the window around it keeps its own
    // (the canvas's Ctrl+Z and Ctrl+Y above all).
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Registering the action on the box itself is what makes its shortcut work under
    // WidgetWithChildrenShortcut, even when its bar is hidden, as the file bar is.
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
    // The file bar is never placed in the grid, so its actions are reached only through the menu
    // and their shortcuts.
    bar->hide();
    QMenu *menu = m_menu->addMenu(QStringLiteral("&File"));
    m_actionSave = addAction(bar, menu, QStringLiteral("document-save"), QStringLiteral("/filesave.png"),
                             QStringLiteral("&Save"), QKeySequence::Save);
    connect(m_actionSave, &QAction::triggered, this, &SampleTextEdit::fileSave);
    // Save starts disabled.
    m_actionSave->setEnabled(false);
    // Save As, Print Preview and Quit are plain menu entries owned by the menu. They have no bar
    // button, and Save As and Print Preview have no shortcut.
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
    // Quit closes this widget through QWidget::close. Its Ctrl+Q keeps the default window-wide
    // shortcut context, unlike the actions made by addAction.
    a = menu->addAction(QStringLiteral("&Quit"), this, &QWidget::close);
    a->setShortcut(Qt::CTRL + Qt::Key_Q);
}

void SampleTextEdit::setupEditActions()
{
    QToolBar *bar = addBar(QStringLiteral("Edit Actions"));
    // Row 0, column 0. The format bar takes column 1 of the same row, and the second format bar
    // spans the row below.
    m_barGrid->addWidget(bar, 0, 0);
    QMenu *menu = m_menu->addMenu(QStringLiteral("&Edit"));
    m_actionUndo = addAction(bar, menu, QStringLiteral("edit-undo"), QStringLiteral("/editundo.png"),
                             QStringLiteral("&Undo"), QKeySequence::Undo);
    // The edit actions drive the inner QTextEdit directly, with no handler of this class in
    // between.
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

    // Bold, italic and underline are checkable so their checked state carries the wanted value
    // into the handlers and can show, through fontChanged, the format under the cursor.
    m_actionTextBold = addAction(bar, menu, QStringLiteral("format-text-bold"), QStringLiteral("/textbold.png"),
                                 QStringLiteral("&Bold"), Qt::CTRL + Qt::Key_B);
    QFont bold;
    bold.setBold(true);
    // The menu entry is drawn in the style it applies.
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

    // A QActionGroup is exclusive by default, so checking one alignment unchecks the others. Its
    // triggered signal passes the chosen action to textAlign.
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
    // The order of this list is the order on the bar and in the menu.
    for (QAction *a : {m_actionAlignLeft, m_actionAlignCenter, m_actionAlignRight, m_actionAlignJustify}) {
        a->setCheckable(true);
        group->addAction(a);
    }
    bar->addActions(group->actions());
    menu->addActions(group->actions());
    menu->addSeparator();

    // Not made through addAction because it has no theme icon and no shortcut. Its swatch starts
    // black and is replaced by colorChanged as the colour under the cursor changes.
    m_actionTextColor = new QAction(colorSwatch(Qt::black), QStringLiteral("&Color..."), this);
    connect(m_actionTextColor, &QAction::triggered, this, &SampleTextEdit::textColor);
    bar->addAction(m_actionTextColor);
    menu->addAction(m_actionTextColor);

    QToolBar *second = addBar(QStringLiteral("Format Actions"));
    // Row 1, spanning three columns under both first-row bars.
    m_barGrid->addWidget(second, 1, 0, 1, 3);
    m_comboStyle = new QComboBox(second);
    second->addWidget(m_comboStyle);
    // The item order must match textStyle: index 0 removes the list, and indices 1 to 8 pick the
    // list styles in this order.
    m_comboStyle->addItems({QStringLiteral("Standard"), QStringLiteral("Bullet List (Disc)"),
                            QStringLiteral("Bullet List (Circle)"), QStringLiteral("Bullet List (Square)"),
                            QStringLiteral("Ordered List (Decimal)"), QStringLiteral("Ordered List (Alpha lower)"),
                            QStringLiteral("Ordered List (Alpha upper)"), QStringLiteral("Ordered List (Roman lower)"),
                            QStringLiteral("Ordered List (Roman upper)")});
    // activated is sent only for a user's choice and passes the chosen row's index to textStyle.
    connect(m_comboStyle, QOverload<int>::of(&QComboBox::activated), this, &SampleTextEdit::textStyle);

    m_comboFont = new QFontComboBox(second);
    second->addWidget(m_comboFont);
    // textActivated fires only on a user's choice, so fontChanged setting this box to follow the
    // cursor does not apply a family back to the text.
    connect(m_comboFont, &QComboBox::textActivated, this, &SampleTextEdit::textFamily);

    m_comboSize = new QComboBox(second);
    m_comboSize->setObjectName(QStringLiteral("comboSize"));
    second->addWidget(m_comboSize);
    // Editable so any size can be typed. textSize ignores text that does not parse to a positive
    // number.
    m_comboSize->setEditable(true);
    for (int size : QFontDatabase::standardSizes())
        m_comboSize->addItem(QString::number(size));
    // Starts on the application font's size. If that size is not among the standard sizes,
    // findText gives -1 and the box shows no item.
    m_comboSize->setCurrentIndex(m_comboSize->findText(QString::number(QApplication::font().pointSize())));
    connect(m_comboSize, &QComboBox::textActivated, this, &SampleTextEdit::textSize);
}

void SampleTextEdit::currentCharFormatChanged(const QTextCharFormat &format)
{
    // Takes the format at the cursor and fans it out to the font and size boxes, the style toggles
    // and the colour swatch.
    fontChanged(format.font());
    colorChanged(format.foreground().color());
}

void SampleTextEdit::cursorPositionChanged()
{
    // Alignment belongs to the block, so it is re-read on cursor moves rather than on char-format
    // changes.
    alignmentChanged(m_textEdit->alignment());
}

void SampleTextEdit::clipboardDataChanged()
{
    // With no mime data, the paste action keeps its state. Otherwise it is enabled only when the
    // clipboard holds text.
    if (const QMimeData *md = QApplication::clipboard()->mimeData())
        m_actionPaste->setEnabled(md->hasText());
}

void SampleTextEdit::fontChanged(const QFont &font)
{
    // the boxes are set only when what they show differs: looking a family
    // up among all fonts and setting a box's text cost far more than this
    // comparison, and the format is told again on every document and cursor
    // change
    if (m_shownFamily.isNull() || !(font == m_shownFont)) {
        m_shownFont = font;
        m_shownFamily = QFontInfo(font).family();
    }
    // A negative index means no item is shown. findText with exact, case-sensitive matching
    // returns -1 for a family absent from the box, which leaves it with no current item.
    if (m_comboFont->currentIndex() < 0 || m_comboFont->currentText() != m_shownFamily)
        m_comboFont->setCurrentIndex(m_comboFont->findText(m_shownFamily, Qt::MatchExactly | Qt::MatchCaseSensitive));
    // pointSize is -1 for a font sized in pixels. That text is not an item, so findText gives -1
    // and the size box shows no item.
    const QString size = QString::number(font.pointSize());
    const int shownSize = m_comboSize->currentIndex();
    // The box is reset only when its shown text differs from the format's size, so an unchanged
    // entry is not rewritten on every cursor move.
    if (shownSize < 0 || m_comboSize->currentText() != size || m_comboSize->itemText(shownSize) != size)
        m_comboSize->setCurrentIndex(m_comboSize->findText(size));
    // setChecked emits no triggered signal, so following the format here does not re-run textBold,
    // textItalic or textUnderline.
    m_actionTextBold->setChecked(font.weight() > 57);
    m_actionTextItalic->setChecked(font.italic());
    m_actionTextUnderline->setChecked(font.underline());
}

void SampleTextEdit::colorChanged(const QColor &color)
{
    // m_shownColor starts invalid, so the first call always paints the swatch. Later calls with
    // the same colour skip the new pixmap.
    if (m_shownColor.isValid() && color == m_shownColor)
        return;
    m_shownColor = color;
    m_actionTextColor->setIcon(colorSwatch(color));
}

void SampleTextEdit::alignmentChanged(Qt::Alignment alignment)
{
    // Order matters because each test checks single bits, so Left | Absolute is caught by the
    // first test. An alignment with none of these bits leaves the previous check in place.
    if (alignment & Qt::AlignLeft)
        m_actionAlignLeft->setChecked(true);
    else if (alignment & Qt::AlignHCenter)
        m_actionAlignCenter->setChecked(true);
    else if (alignment & Qt::AlignRight)
        m_actionAlignRight->setChecked(true);
    else if (alignment & Qt::AlignJustify)
        m_actionAlignJustify->setChecked(true);
}
