#pragma once

#include "LogsBase.h"

// Display log: which page or dialog the teacher sees.
class LogsDisplay : public LogsBase
{
    Q_OBJECT

public:
    static LogsDisplay *instance(QObject *parent = nullptr);

    void recordShow(QWidget *widget);
    void record(QWidget *widget, const QJsonObject &data);

private:
    using LogsBase::LogsBase;
};
