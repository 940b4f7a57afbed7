#ifndef SAMPLETEXTEDIT_H
#define SAMPLETEXTEDIT_H

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QTextCharFormat>
#include <QWidget>

class QAction;
class QComboBox;
class QFontComboBox;
class QGridLayout;
class QMenu;
class QPrinter;
class QTextDocument;
class QTextEdit;
class QTimer;
class QToolBar;

Q_DECLARE_OPAQUE_POINTER(QPrinter *)

// The floating rich-text box of the canvas's text tool: two rows of tool
// bars over a transparent text area. While shown it reports the text
// area's place and a picture of it every 100 ms, and once more when hidden,
// so the text item can draw the text on the canvas. Pressing on the tool-bar
// band and dragging moves the whole box. The tool bars live in
// SampleTextEditBars.cpp, the formatting they apply in SampleTextEditFormat.cpp.
class SampleTextEdit : public QWidget
{
    Q_OBJECT
public:
    // The height of the tool-bar band above the text area.
    static const int BandHeight = 55;

    explicit SampleTextEdit(QWidget *parent = nullptr);
    ~SampleTextEdit() override;

    // The text area becomes w x h, the box w x (h + BandHeight).
    void setEditSize(int w, int h);
    // Back to the size the box takes by itself, as a new box.
    void resetEditSize();
    // Moves the box so that the text area's top-left corner lands on p.
    void moveTextTo(const QPoint &p);

    // Edits that document from now on (the box does not own it); null gives
    // the box its own empty document (the same one each time). An empty
    // document takes the text area's font and text colour.
    void setDocument(QTextDocument *document);
    // The text area gives up the keyboard and reports its place and picture,
    // as when the box hides, while the box stays shown.
    void reportText();
    QTextDocument *document() const;

    QTextEdit *textEdit() const { return m_textEdit; }
    QRect textGeometry() const;
    // The text area's picture, without the empty right and bottom margins
    // (its top-left corner stays the text area's); at least 1 x 1. Only the
    // part of the area down to the end of the text is drawn.
    QImage textImage() const;
    // the picture without its empty right and bottom margins, at least 1 x 1
    static QImage trimmed(const QImage &picture);
    // the same of the picture's top-left part of that size
    static QImage trimmed(const QImage &picture, const QSize &area);

    QAction *undoAction() const { return m_actionUndo; }
    QAction *redoAction() const { return m_actionRedo; }
    QAction *cutAction() const { return m_actionCut; }
    QAction *copyAction() const { return m_actionCopy; }
    QAction *pasteAction() const { return m_actionPaste; }
    QAction *boldAction() const { return m_actionTextBold; }
    QComboBox *styleBox() const { return m_comboStyle; }
    QComboBox *sizeBox() const { return m_comboSize; }

signals:
    void sizeChanged(QPoint size);
    void geoChanged(QRect rect);
    void grabChanged(QImage image);

public slots:
    void fileNew();
    QString text() const;
    QSize getMinSize() const;
    void fileOpen();
    bool fileSave();
    bool fileSaveAs();
    void filePrint();
    void filePrintPreview();
    void filePrintPdf();
    void textBold();
    void textUnderline();
    void textItalic();
    void textFamily(const QString &family);
    void textSize(const QString &size);
    void textStyle(int styleIndex);
    void textColor();
    void textAlign(QAction *action);
    void currentCharFormatChanged(const QTextCharFormat &format);
    void cursorPositionChanged();
    void clipboardDataChanged();
    void about();
    void printPreview(QPrinter *printer);
    void onGrabTimer();
    void emitTwoSignals();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QToolBar *addBar(const QString &title);
    QAction *addAction(QToolBar *bar, QMenu *menu, const QString &themeName, const QString &file,
                       const QString &text, const QKeySequence &shortcut);
    void setupFileActions();
    void setupEditActions();
    void setupTextActions();
    void followDocument();
    // draws the text area's document into the first size pixels of the
    // picture, as the area shows it, when it shows nothing else
    bool drawDocument(const QSize &size) const;
    bool maybeSave();
    void setCurrentFileName(const QString &fileName);
    void mergeFormatOnWordOrSelection(const QTextCharFormat &format);
    void fontChanged(const QFont &font);
    void colorChanged(const QColor &color);
    void alignmentChanged(Qt::Alignment alignment);

    QAction *m_actionSave = nullptr;
    QAction *m_actionTextBold = nullptr;
    QAction *m_actionTextUnderline = nullptr;
    QAction *m_actionTextItalic = nullptr;
    QAction *m_actionTextColor = nullptr;
    QAction *m_actionAlignLeft = nullptr;
    QAction *m_actionAlignCenter = nullptr;
    QAction *m_actionAlignRight = nullptr;
    QAction *m_actionAlignJustify = nullptr;
    QAction *m_actionUndo = nullptr;
    QAction *m_actionRedo = nullptr;
    QAction *m_actionCut = nullptr;
    QAction *m_actionCopy = nullptr;
    QAction *m_actionPaste = nullptr;

    QComboBox *m_comboStyle = nullptr;
    QFontComboBox *m_comboFont = nullptr;
    QComboBox *m_comboSize = nullptr;

    QMenu *m_menu = nullptr;
    QString m_fileName;
    QTextEdit *m_textEdit = nullptr;
    QGridLayout *m_barGrid = nullptr;
    int m_lastX = 0;
    int m_lastY = 0;
    QTimer *m_grabTimer = nullptr;
    bool m_sizeFixed = false;
    // the empty document the box edits while it edits no text of the
    // canvas: one for the box's life, not a new one each time a text ends
    QTextDocument *m_blank = nullptr;
    // what the text area's picture is drawn into, kept from text to text
    mutable QImage m_picture;
    // what the bars show now: set again only when it changes
    QFont m_shownFont;
    QString m_shownFamily;
    QColor m_shownColor;
};

#endif // SAMPLETEXTEDIT_H
