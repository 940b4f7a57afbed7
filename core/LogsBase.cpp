/*
 * Builds the common envelope for display, operation and network records and queues each one with
 * the log store. A widget's page is found by walking up its parents to a name in kPageNames, then
 * cached in its "instanceof" property. Event ids come from the LogsHelper table, keyed by page and
 * object name. submit() fills a missing business id and takes the user, version and session values
 * at call time. It hands over a lambda that turns them into JSON text when the store runs it.
 */
#include "LogsBase.h"

#include "AppContext.h"
#include "Global.h"
#include "GlobalUtils.h"
#include "LogDatabaseManager.h"
#include "LogsHelper.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QWidget>

// Each record is printed whole only when asked for
// (QT_LOGGING_RULES="kiv.logs.debug=true"): records carry the teacher's data.
Q_LOGGING_CATEGORY(lcLogs, "kiv.logs", QtInfoMsg)

namespace {

// The signed-in teacher at the moment of the record; empty when nobody is.
void currentUser(QString *name, QString *id)
{
    // Read when submit() runs on the caller's thread, so a record names whoever was signed in when
    // the event happened, not when it is stored.
    AppContext *app = AppContext::instance();
    const UserInfo *user = app ? app->userInfo() : nullptr;
    *name = user ? user->loginName : QString();
    *id = user ? QString::number(user->teacherId) : QString();
}

} // namespace

LogsBase::LogsBase(QObject *parent)
    : QObject(parent)
{
}

QString LogsBase::pageOf(QWidget *widget)
{
    // The walk starts with the widget itself, so a widget whose own object name is a page name is
    // its own page.
    for (QObject *o = widget; o; o = o->parent()) {
        const QString name = o->objectName();
        if (kPageNames.contains(name)) {
            // This caches the name: pageFor() reads the property first. Nothing is cached when no
            // ancestor matches, so such a widget is walked again on every call.
            widget->setProperty("instanceof", name);
            return name;
        }
    }
    return QString();
}

QString LogsBase::pageFor(QWidget *widget)
{
    const QString page = widget->property("instanceof").toString();
    return page.isEmpty() ? pageOf(widget) : page;
}

int LogsBase::eventIdFor(QWidget *widget, const QString &page)
{
    return LogsHelper::eventId(LogsHelper::eventKey(page, widget->objectName()));
}

QJsonObject LogsBase::withEventId(const QJsonObject &data, QWidget *widget, const QString &page)
{
    QJsonObject d = data;
    // toInt() gives 0 for a missing key, for a non-number and for an explicit 0, so all three get
    // the table's id. That id is itself 0 for a key the table lacks.
    if (d.value(QStringLiteral("wid")).toInt() == 0)
        d.insert(QStringLiteral("wid"), eventIdFor(widget, page));
    return d;
}

QString LogsBase::nowText()
{
    return QString::number(QDateTime::currentMSecsSinceEpoch());
}

bool LogsBase::hasText(const QJsonValue &value)
{
    return value.isString() && !value.toString().isEmpty();
}

void LogsBase::submit(QJsonObject record, int type)
{
    QJsonObject inner = record.value(QStringLiteral("data")).toObject();
    if (inner.value(QStringLiteral("businessid")).toString().isEmpty()) {
        // The business id is looked up by the event id; when that yields nothing, the first entry
        // of kModuleRanges is used.
        QString businessId = businessIdOfEvent(inner.value(QStringLiteral("wid")).toInt());
        if (businessId.isEmpty())
            businessId = QLatin1String(kModuleRanges[0].businessId);
        inner.insert(QStringLiteral("businessid"), businessId);
    }

    // Function statics: they are looked up once, on the first submit of the run. The lambda reads
    // them directly instead of capturing them.
    static const QString mac = macAddress();
    static const QString os = windowsVersionWord();
    QString userName;
    QString userId;
    currentUser(&userName, &userId);
    const QCoreApplication *app = QCoreApplication::instance();
    record.insert(QStringLiteral("data"), inner);
    // The envelope is taken here, its text made when the record is stored:
    // on the log thread, not in the caller's time (a request's record is
    // written while its answer is awaited).
    auto text = [record, userName, userId, version = versionText(*programVersion()),
                 sessid = app ? app->property("sessid").toString() : QString(),
                 kivid = app ? app->property("kivid").toString() : QString(), timestamp = nowText()]() mutable {
        // The lambda is mutable because it inserts into its own captured copy of record. Every
        // value it adds was fixed when submit() ran.
        record.insert(QStringLiteral("appid"), 5368824);
        record.insert(QStringLiteral("clientid"), 1);
        record.insert(QStringLiteral("devid"), 9);
        record.insert(QStringLiteral("sessid"), sessid);
        record.insert(QStringLiteral("kivid"), kivid);
        record.insert(QStringLiteral("mac"), mac);
        record.insert(QStringLiteral("os"), os);
        record.insert(QStringLiteral("version"), version);
        record.insert(QStringLiteral("user_name"), userName);
        record.insert(QStringLiteral("userid"), userId);
        record.insert(QStringLiteral("timestamp"), timestamp);
        return QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
    };
    LogDatabaseManager *store = LogDatabaseManager::instance();
    // At debug level the text is built now on the caller's thread so it can be printed, and the
    // finished string is queued. Otherwise the lambda itself is queued and run on the log thread.
    if (lcLogs().isDebugEnabled()) {
        const QString made = text();
        const QString rule(54, QLatin1Char('#'));
        qCDebug(lcLogs).noquote() << rule << '\n' << made << '\n' << rule;
        if (store)
            store->enqueue(made, type);
    } else if (store) {
        store->enqueue(std::function<QString()>(std::move(text)), type);
    }
}
