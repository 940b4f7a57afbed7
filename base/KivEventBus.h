#ifndef KIVEVENTBUS_H
#define KIVEVENTBUS_H

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class EventBusSubscriber;

// Registry of event subscribers by event name.
class KivEventBus : public QObject
{
    Q_OBJECT
public:
    explicit KivEventBus(QObject *parent = nullptr);
    ~KivEventBus() override;

private:
    QMap<QString, QList<EventBusSubscriber *>> m_subscribers;
};

#endif // KIVEVENTBUS_H
