#include "LogsBase.h"

#include "LogDatabaseManager.h"
#include "LogsHelper.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkInterface>
#include <QWidget>

Q_LOGGING_CATEGORY(lcLogs, "kiv.logs")

namespace {

const char *const pageNames[] = {
    "LoginDialog", "MainWindow", "MainBannerForm", "MainToolForm", "MainQuestion",
    "StyledMessageBox", "WaitingDialog", "StudentInfoForm", "ScheduleNewStuForm",
    "ScheduleCorrectForm", "ScheduleLiveForm", "SummaryPanelForm", "SummaryRankingForm",
    "ScheduleSendMsgForm", "OfflineStuForm", "QuestionListForm", "QuestionDetail",
    "QuestionAnswerArea", "QcTaskDetailForm", "QcQuestionDetailForm",
};

struct ModuleRange
{
    int low;
    int high;
    const char *businessId;
};

const ModuleRange moduleRanges[] = {
    {1000, 4999, "oa_pavik"}, {5000, 5999, "oa_question"}, {6000, 7999, "oa_homework"},
    {8000, 8999, "oa_qc"}, {9000, 9999, "oa_call"},
};

QString macText()
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &i : interfaces) {
        const auto flags = i.flags();
        if ((flags & QNetworkInterface::IsUp) && (flags & QNetworkInterface::IsRunning)
            && !(flags & QNetworkInterface::IsLoopBack))
            return i.hardwareAddress();
    }
    return QString();
}

// The signed-in teacher at the moment of the record; empty when nobody is.
void currentUser(QString *name, QString *id)
{
    name->clear();
    id->clear();
}

} // namespace

LogsBase::LogsBase(QObject *parent)
    : QObject(parent)
{
}

QString LogsBase::pageOf(QWidget *widget)
{
    for (QObject *o = widget; o; o = o->parent()) {
        const QString name = o->objectName();
        for (const char *page : pageNames) {
            if (name == QLatin1String(page)) {
                widget->setProperty("instanceof", name);
                return name;
            }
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
        const int wid = inner.value(QStringLiteral("wid")).toInt();
        QString businessId;
        for (const ModuleRange &range : moduleRanges) {
            if (wid >= range.low && wid <= range.high)
                businessId += QLatin1String(range.businessId);
        }
        if (businessId.isEmpty())
            businessId = QLatin1String(moduleRanges[0].businessId);
        inner.insert(QStringLiteral("businessid"), businessId);
    }

    static const QString mac = macText();
    QString userName;
    QString userId;
    currentUser(&userName, &userId);
    const QCoreApplication *app = QCoreApplication::instance();

    record.insert(QStringLiteral("data"), inner);
    record.insert(QStringLiteral("appid"), 5368824);
    record.insert(QStringLiteral("clientid"), 1);
    record.insert(QStringLiteral("devid"), 9);
    record.insert(QStringLiteral("sessid"), app ? app->property("sessid").toString() : QString());
    record.insert(QStringLiteral("kivid"), app ? app->property("kivid").toString() : QString());
    record.insert(QStringLiteral("mac"), mac);
    record.insert(QStringLiteral("os"), QStringLiteral("winelse"));
    record.insert(QStringLiteral("version"), QStringLiteral("4.4.5"));
    record.insert(QStringLiteral("user_name"), userName);
    record.insert(QStringLiteral("userid"), userId);
    record.insert(QStringLiteral("timestamp"), nowText());

    const QByteArray text = QJsonDocument(record).toJson(QJsonDocument::Compact);
    if (lcLogs().isDebugEnabled()) {
        const QString rule(54, QLatin1Char('#'));
        qCDebug(lcLogs).noquote() << rule << '\n' << text << '\n' << rule;
    }
    if (LogDatabaseManager *store = LogDatabaseManager::instance())
        store->enqueue(QString::fromUtf8(text), type);
}
