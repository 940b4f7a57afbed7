#ifndef SEARCHITEMFORM_H
#define SEARCHITEMFORM_H

#include "SearchItem.h"

#include <QWidget>

namespace Ui {
class SearchItemForm;
}

// One row of the search popup: a student (type 0, a text avatar) or a
// messenger contact (type 1, the contact's picture). A left press reports
// the row's own item.
class SearchItemForm : public QWidget
{
    Q_OBJECT
public:
    enum Type { Student = 0, Contact = 1 };

    explicit SearchItemForm(int type, QWidget *parent = nullptr);
    ~SearchItemForm() override;

    void setItem(const SearchItem &item);
    int type() const { return m_type; }
    const SearchItem &item() const { return m_item; }
    QString text() const;

signals:
    void itemFormClick(int type, SearchItem *item);

public slots:
    void onLoadImageFinished(bool ok);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void showFailedAvatar();
    // The row's whole text, which its lines may show cut.
    void showWhole(const QString &text);

    Ui::SearchItemForm *ui;
    int m_type;
    SearchItem m_item;
};

#endif // SEARCHITEMFORM_H
