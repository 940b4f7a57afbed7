/*
 * Orders items by their texts converted to local 8-bit bytes and compared bytewise.
 */
#include "ItemSortByText.h"

ItemSortByText::ItemSortByText(const QString &text)
    : QStandardItem(text)
{
}

bool ItemSortByText::operator<(const QStandardItem &other) const
{
    return text().toLocal8Bit() < other.text().toLocal8Bit();
}
