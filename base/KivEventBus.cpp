/*
 * Maps event names to subscriber lists; destruction only empties the map.
 */
#include "KivEventBus.h"

KivEventBus::KivEventBus(QObject *parent)
    : QObject(parent)
{
}

KivEventBus::~KivEventBus()
{
    m_subscribers.clear();
}
