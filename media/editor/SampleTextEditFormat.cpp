// The formatting the tool bars apply: bold, italic, underline, font, size,
// list style, colour and alignment of the selection or the word.
#include "SampleTextEdit.h"

#include <QAction>
#include <QColorDialog>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextList>

// Without a selection the word under the cursor is formatted; for example, clicking Bold inside
// "hello" bolds the whole word. Merging into the current char format as well makes text typed next
// at the cursor use it too.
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
    // The action is already toggled when triggered fires, so its checked state is the new wanted
    // value.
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
    // toFloat yields 0 for text that does not parse, so "abc", "0" and negative sizes are ignored,
    // while "12.5" sets 12.5 points.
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
    // Index 0 is Standard: the block leaves its list, and its indent is reset.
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
    // Indices outside 1 to 8 do nothing. For example, 4, "Ordered List (Decimal)", picks
    // styles[3], ListDecimal.
    if (styleIndex < 1 || styleIndex > 8)
        return;
    // The edit block makes the indent change and the list creation one undo step.
    cursor.beginEditBlock();
    QTextBlockFormat blockFmt = cursor.blockFormat();
    QTextListFormat listFmt;
    // An existing list keeps its format and only its style changes. Otherwise the block's indent
    // moves into the new list, one level deeper, and the block's own indent is zeroed.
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
    // getColor returns an invalid colour on cancel, which leaves the text unchanged.
    const QColor col = QColorDialog::getColor(m_textEdit->textColor(), this);
    if (!col.isValid())
        return;
    QTextCharFormat fmt;
    fmt.setForeground(col);
    mergeFormatOnWordOrSelection(fmt);
    // The swatch is updated directly with the chosen colour.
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
