#ifndef ITEMSORTBYNUMBER_H
#define ITEMSORTBYNUMBER_H

#include <QStandardItem>

// A table item that sorts by the number in its text ("3%" before "12.5%");
// equal numbers fall back to the byte order of the texts.
class ItemSortByNumber : public QStandardItem
{
public:
    explicit ItemSortByNumber(const QString &text);
    bool operator<(const QStandardItem &other) const override;
};

#endif // ITEMSORTBYNUMBER_H
