#ifndef NAVIMODULE_H
#define NAVIMODULE_H

#include <QJsonObject>
#include <QList>
#include <QString>

// One entry of the navigation bar, with its pages.
class NaviModule
{
public:
    // Reads id, url, name and the direct sub-modules (one level only).
    void fromJson(const QJsonObject &object);

    int id = 0;
    QString url;
    QString name;
    QList<NaviModule> sub_modules;
};

#endif // NAVIMODULE_H
