/*
 * Marks network records with a debug log level and submits them as log type 2.
 */
#include "LogsNetwork.h"

LogsNetwork *LogsNetwork::instance(QObject *parent)
{
    static LogsNetwork *self = new LogsNetwork(parent);
    return self;
}

void LogsNetwork::record(const QJsonObject &record)
{
    QJsonObject r = record;
    r.insert(QStringLiteral("log_level"), QStringLiteral("debug"));
    submit(r, 2);
}
