/*
 * Fills a navigation entry from its JSON object: readEntry sets id, url and name for the entry
 * itself and for each direct child, so children of children are never read.
 */
#include "NaviModule.h"

#include "KivNumber.h"

#include <QJsonArray>
#include <QJsonValue>

namespace {
void readEntry(NaviModule &module, const QJsonObject &object)
{
    // an id that is no number or does not fit names no module
    module.id = 0;
    KivNumber::jsonToInt(object.value(QStringLiteral("id")), &module.id);
    module.url = object.value(QStringLiteral("url")).toString();
    module.name = object.value(QStringLiteral("name")).toString();
}
} // namespace

void NaviModule::fromJson(const QJsonObject &object)
{
    readEntry(*this, object);
    // Cleared first, so a second call replaces the children instead of adding to them.
    sub_modules.clear();
    const QJsonArray children = object.value(QStringLiteral("sub_modules")).toArray();
    for (const QJsonValue &child : children) {
        NaviModule module;
        readEntry(module, child.toObject());
        sub_modules.append(module);
    }
}
