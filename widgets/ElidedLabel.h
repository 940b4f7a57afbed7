#ifndef ELIDEDLABEL_H
#define ELIDEDLABEL_H

#include <QLabel>

// A one-line label that gives up width before anything beside it does: with
// less room than its text needs it shows the text cut with "…", and gives
// the whole text as its tool tip; a screen reader always hears the whole
// text. The text is shown as typed (never read as markup).
class ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    // The whole text; text() is the part on show.
    void setText(const QString &text);
    QString fullText() const { return m_full; }
    bool isElided() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void fit();

    QString m_full;
};

#endif // ELIDEDLABEL_H
