#include "NaviModule.h"

#include <QJsonArray>
#include <QJsonValue>

namespace {
void readEntry(NaviModule &module, const QJsonObject &object)
{
    module.id = int(object.value(QStringLiteral("id")).toDouble(0));
    module.url = object.value(QStringLiteral("url")).toString();
    module.name = object.value(QStringLiteral("name")).toString();
}
} // namespace

void NaviModule::fromJson(const QJsonObject &object)
{
    readEntry(*this, object);
    sub_modules.clear();
    const QJsonArray children = object.value(QStringLiteral("sub_modules")).toArray();
    for (const QJsonValue &child : children) {
        NaviModule module;
        readEntry(module, child.toObject());
        sub_modules.append(module);
    }
}
