#pragma once

#include "LogsBase.h"

// Operation log: which buttons the teacher clicks.
class LogsOperation : public LogsBase
{
    Q_OBJECT

public:
    static LogsOperation *instance(QObject *parent = nullptr);

    void record(QWidget *widget, const QJsonObject &data);

public slots:
    void onDoc();

private:
    using LogsBase::LogsBase;
};
