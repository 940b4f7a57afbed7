#ifndef ITEMSORTBYTEXT_H
#define ITEMSORTBYTEXT_H

#include <QStandardItem>

// A table item that sorts by its text as bytes in the local 8-bit encoding.
class ItemSortByText : public QStandardItem
{
public:
    explicit ItemSortByText(const QString &text);
    bool operator<(const QStandardItem &other) const override;
};

#endif // ITEMSORTBYTEXT_H
