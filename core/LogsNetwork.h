#pragma once

#include "LogsBase.h"

// Network log: the requests of the request helper family and their replies.
class LogsNetwork : public LogsBase
{
    Q_OBJECT

public:
    static LogsNetwork *instance(QObject *parent = nullptr);

    void record(const QJsonObject &record);

private:
    using LogsBase::LogsBase;
};
