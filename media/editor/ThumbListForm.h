#ifndef THUMBLISTFORM_H
#define THUMBLISTFORM_H

#include <QImage>
#include <QList>
#include <QWidget>

namespace Ui {
class ThumbListForm;
}
class QParallelAnimationGroup;
class ThumbViewForm;

// The column of page thumbnails beside the editor: three visible at a time,
// animated paging, a page counter, selection by click and removal of the
// selected page by the Delete key (the last page always stays).
class ThumbListForm : public QWidget
{
    Q_OBJECT
public:
    explicit ThumbListForm(QWidget *parent = nullptr);
    ~ThumbListForm() override;

    void addImage(const QImage &image);
    void updateCurrentImage(const QPixmap &picture);
    void setCurrent(int index);
    void removeCurrent() { onWidgetRemoved(); }

    int count() const { return m_cells.size(); }
    int currentIndex() const { return m_current; }
    ThumbViewForm *cell(int index) const { return m_cells.value(index); }
    // The rectangle of display slot s inside the cell container.
    QRect slotRect(int slot) const;
    bool isAnimating() const;

signals:
    void imageIndexSelected(int index);
    void imageIndexRemoved(int index);

public slots:
    void on_btnUp_clicked();
    void on_btnDown_clicked();
    void onWidgetClicked();
    // the page before (-1) or after (+1) the current one chosen by the arrows
    void step(int step);
    void onAnimFinished();
    void onWidgetRemoved();

private:
    void placeCell(ThumbViewForm *cell, int index, int moveIndex);
    void alignBottom();
    void page(int step);
    void showCount();

    Ui::ThumbListForm *ui;
    QList<ThumbViewForm *> m_cells;
    int m_current = -1;
    int m_cellWidth = 0;
    int m_cellHeight = 0;
    QParallelAnimationGroup *m_group;
};

#endif // THUMBLISTFORM_H
