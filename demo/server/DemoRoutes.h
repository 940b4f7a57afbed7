#pragma once

#include "DemoReply.h"
#include "DemoRequest.h"

#include <QHash>
#include <QString>
#include <functional>

// Exact request paths and the handlers that answer them.
using DemoHandler = std::function<DemoReply(const DemoRequest &)>;
using DemoRoutes = QHash<QString, DemoHandler>;
