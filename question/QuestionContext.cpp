/*
 * Defines the constructor, which only hands the parent to QObject.
 */
#include "QuestionContext.h"

QuestionContext::QuestionContext(QObject *parent)
    : QObject(parent)
{
}
