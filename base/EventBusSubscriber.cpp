/*
 * Carries bus events to listeners through its notify signal.
 */
#include "EventBusSubscriber.h"

EventBusSubscriber::EventBusSubscriber(QObject *parent)
    : QObject(parent)
{
}
