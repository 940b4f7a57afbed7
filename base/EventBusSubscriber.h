#ifndef EVENTBUSSUBSCRIBER_H
#define EVENTBUSSUBSCRIBER_H

#include <QObject>
#include <QString>
#include <QVariant>

// A subscriber of the event bus: notified with the event name and its data.
class EventBusSubscriber : public QObject
{
    Q_OBJECT
public:
    explicit EventBusSubscriber(QObject *parent = nullptr);

signals:
    void notify(QString event, QVariant data);
};

#endif // EVENTBUSSUBSCRIBER_H
