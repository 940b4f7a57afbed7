/*
 * Gives forms and request helpers one stateless entry point to the three usage logs. Before
 * main(), a static initialiser fills the global event-id map from a fixed table of page and object
 * pairs, and eventId() reads it by key. log() turns a variant map into JSON and routes it by type
 * to the display, operation or network producer. bindOperationLogs() scans a form's
 * on_<object>_<signal> slots and connects each matching clicked signal to LogsOperation::onDoc(),
 * so clicks are logged without code in the form.
 */
#include "LogsHelper.h"

#include "Global.h"
#include "LogsDisplay.h"
#include "LogsNetwork.h"
#include "LogsOperation.h"

#include <QDebug>
#include <QJsonValue>
#include <QMetaMethod>
#include <QWidget>

namespace {

// Fills the program's event-id table before main() runs.
const bool eventIdsReady = [] {
    struct Row
    {
        const char *page;
        const char *object;
        int id;
    };
    static const Row rows[] = {
        {"LoginDialog", "LoginDialog", 100}, {"LoginDialog", "loginBtn", 101},
        {"MainWindow", "MainWindow", 200},
        {"StyledMessageBox", "StyledMessageBox", 300}, {"StyledMessageBox", "btn_1", 301},
        {"StyledMessageBox", "btn_2", 302},
        {"WaitingDialog", "WaitingDialog", 400},
        {"StudentInfoForm", "btnCheckHw", 2216}, {"StudentInfoForm", "btnCheckFb", 2217},
        {"ScheduleNewStuForm", "btnSendMsg", 1111}, {"ScheduleNewStuForm", "ChatDialForm", 9000},
        {"ScheduleSendMsgForm", "ScheduleSendMsgForm", 1120}, {"ScheduleSendMsgForm", "sendMesBtn", 1121},
        {"ScheduleSendMsgForm", "exitBtn", 1122},
        {"ScheduleLiveForm", "checkBtn", 1302},
        {"OfflineStuForm", "OfflineStuForm", 1310}, {"OfflineStuForm", "btnLoadMore", 1311},
        {"OfflineStuForm", "ChatDialForm", 9001}, {"OfflineStuForm", "btnDial", 9002},
        {"SummaryPanelForm", "btnRank", 1401},
        {"SummaryRankingForm", "SummaryRankingForm", 1500},
        {"MainQuestion", "QuestionListForm", 5003}, {"MainQuestion", "QuestionDetail", 5004},
        {"QuestionListForm", "widgetNeedReply", 5001}, {"QuestionListForm", "widgetMyReply", 5002},
        {"QuestionListForm", "btnNeedReplyList", 5007}, {"QuestionListForm", "btnMyReplyList", 5008},
        {"QuestionListForm", "btnTakeOrder", 5009}, {"QuestionListForm", "btnFresh", 5010},
        {"QuestionListForm", "btnOnlineTeachers", 5011}, {"QuestionListForm", "QuestionItemForm", 5012},
        {"QuestionDetail", "btnDelay", 5013}, {"QuestionDetail", "btnReject", 5014},
        {"QuestionDetail", "openRecord", 5015}, {"QuestionDetail", "confirmBtn", 5016},
        {"QuestionDetail", "btnRecordOrPause", 5017}, {"QuestionDetail", "btnRetake", 5018},
        {"QuestionDetail", "btnPlayOrStopPlay", 5019}, {"QuestionDetail", "btnSave", 5020},
        {"QuestionDetail", "btnSend", 5021}, {"QuestionDetail", "btnTextSend", 5022},
        {"QuestionDetail", "btnReference", 5023}, {"QuestionDetail", "btnDelAnswer", 5024},
        {"QuestionDetail", "QuestionRecommendItemForm", 5025}, {"QuestionDetail", "btnSelectAll", 5027},
        {"QuestionDetail", "btnSendRecommend", 5028},
        {"QuestionAnswerArea", "QuestionAnswerArea", 5005}, {"QuestionAnswerArea", "btnRecordOrPause", 5032},
        {"QuestionAnswerArea", "btnRetake", 5033}, {"QuestionAnswerArea", "btnSave", 5034},
        {"QuestionAnswerArea", "btnSend", 5035}, {"QuestionAnswerArea", "btnConfirm", 5036},
        {"QuestionAnswerArea", "btnLeaveMsg", 5037},
        {"QcTaskDetailForm", "submitBtn", 8001}, {"QcTaskDetailForm", "clearBtn1", 8003},
        {"QcQuestionDetailForm", "qcScoreWgt", 8002},
    };
    QMap<QString, int> &ids = globalEventIdMap();
    // Each row is stored under eventKey(page, object); an insert replaces any id already under the
    // same key.
    for (const Row &row : rows)
        ids.insert(LogsHelper::eventKey(QString::fromLatin1(row.page), QString::fromLatin1(row.object)), row.id);
    return true;
}();

} // namespace

QString LogsHelper::eventKey(const QString &page, const QString &objectName)
{
    // Example: page "QuestionDetail" and object "btnSend" give "QuestionDetail_btnSend", which the
    // table maps to 5021.
    return QStringLiteral("%1_%2").arg(page, objectName);
}

int LogsHelper::eventId(const QString &key)
{
    Q_UNUSED(eventIdsReady)
    return globalEventIdMap().value(key, 0);
}

void LogsHelper::log(const QVariantMap &data, int type, const QString &instanceof, QWidget *widget)
{
    QJsonObject object;
    for (auto it = data.constBegin(); it != data.constEnd(); ++it) {
        object.insert(it.key(), QJsonValue::fromVariant(it.value()));
        // Every key and value is also printed through qDebug, whatever the kiv.logs category's
        // level.
        qDebug().noquote() << it.key() << "," << it.value();
    }
    switch (type) {
    case DisplayLog:
        // The caller's page name is stamped on the widget before recording, so pageFor() uses it
        // instead of walking the parents.
        if (widget)
            widget->setProperty("instanceof", instanceof);
        LogsDisplay::instance()->record(widget, object);
        break;
    case OperationLog:
        if (widget)
            widget->setProperty("instanceof", instanceof);
        LogsOperation::instance()->record(widget, object);
        break;
    case NetworkLog:
        // Network records carry no widget or page, so instanceof and widget are not used here.
        LogsNetwork::instance()->record(object);
        break;
    // Any other type is dropped without a record.
    default:
        break;
    }
}

void LogsHelper::logDisplay(QWidget *widget)
{
    LogsDisplay::instance()->recordShow(widget);
}

void LogsHelper::bindOperationLogs(QObject *form, const QList<QWidget *> &widgets, const QString &instanceof)
{
    if (!form)
        return;
    // findChildren() returns all descendants, not only direct children; the form itself is added
    // when it is a widget.
    QList<QWidget *> all = form->findChildren<QWidget *>();
    if (QWidget *self = qobject_cast<QWidget *>(form))
        all.append(self);
    // Extra widgets are added, and instanceof is stamped on every widget in the list, only when
    // this list is non-empty. Otherwise each widget's page is found later by pageFor().
    if (!widgets.isEmpty()) {
        all.append(widgets);
        for (QWidget *w : qAsConst(all))
            w->setProperty("instanceof", instanceof);
    }

    const QMetaObject *meta = form->metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QByteArray signature = meta->method(i).methodSignature();
        if (!signature.startsWith("on_"))
            continue;
        // Example: slot "on_btnSend_clicked()" leaves rest "btnSend_clicked()". A widget named
        // btnSend matches and gives signal "clicked()". One named btnSen fails, because the
        // character after its name is 'd', not '_'.
        const QByteArray rest = signature.mid(3);
        for (QWidget *w : qAsConst(all)) {
            const QByteArray name = w->objectName().toLatin1();
            if (name.isEmpty() || !rest.startsWith(name) || rest.size() <= name.size()
                || rest.at(name.size()) != '_')
                continue;
            const QByteArray signal = rest.mid(name.size() + 1);
            // A slot whose name fits a widget but whose tail is not one of that widget's signals
            // is skipped for that widget.
            if (w->metaObject()->indexOfSignal(signal.constData()) < 0)
                continue;
            // The search stops at the first widget that connects, so the same widget listed twice
            // is connected only once for a given slot.
            if (connectClicked(w, signal))
                break;
        }
    }
}

bool LogsHelper::connectClicked(QWidget *widget, const QByteArray &signal)
{
    // Only signals whose signature contains "clicked" are connected; for others this returns false
    // and the search goes on.
    if (!signal.contains("clicked"))
        return false;
    const QMetaMethod method = widget->metaObject()->method(widget->metaObject()->indexOfSignal(signal.constData()));
    LogsOperation *operation = LogsOperation::instance();
    // onDoc() takes no arguments, and a slot may take fewer arguments than its signal, so any
    // clicked signature can connect to it.
    const QMetaMethod slot = operation->metaObject()->method(operation->metaObject()->indexOfSlot("onDoc()"));
    // The returned Connection converts to true only when the link was made.
    return bool(QObject::connect(widget, method, operation, slot));
}

void LogsHelper::logRequest(const QString &url, const QString &request_id, const QString &method,
                            const QJsonObject &request_body, const QString &businessid)
{
    const QJsonObject data{{QStringLiteral("url"), url},
                           {QStringLiteral("method"), method},
                           {QStringLiteral("request_id"), request_id},
                           {QStringLiteral("request_body"), request_body},
                           {QStringLiteral("businessid"), businessid}};
    // The data object is the record's only field: LogsNetwork adds log_level, and submit() adds
    // the envelope and the business id when it is empty.
    LogsNetwork::instance()->record(QJsonObject{{QStringLiteral("data"), data}});
}

void LogsHelper::logResponse(int response_status, const QString &request_id, const QString &errinfo,
                             const QJsonObject &response_body, const QString &businessid)
{
    const QJsonObject data{{QStringLiteral("response_status"), response_status},
                           {QStringLiteral("request_id"), request_id},
                           {QStringLiteral("response_body"), response_body},
                           {QStringLiteral("errinfo"), errinfo},
                           {QStringLiteral("businessid"), businessid}};
    // The same path as logRequest(); the shared request_id ties this reply to its request in the
    // log.
    LogsNetwork::instance()->record(QJsonObject{{QStringLiteral("data"), data}});
}
