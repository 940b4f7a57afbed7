/*
 * Fetches the two quality-check counts for the navigation bar's badges, and fetches one of them
 * again when a page's quality-check action succeeds. Each request's id is kept until its reply
 * arrives. handleReply then turns that reply into one of two signals, each carrying the hw, qa and
 * qa_reject counts.
 */
#include "MainNaviHelper.h"

#include "AppRouter.h"
#include "Application.h"
#include "Global.h"
#include "KivNetwork.h"
#include "UserInfo.h"

#include <QJsonObject>

namespace {
const char kConfirmCountPath[] = "/api/oat/qchw/confirmcount";
const char kQcCountPath[] = "/api/oat/qchw/qccount";

// Quality-check actions of the pages, and the count each one changes.
const char kMarkPath[] = "/api/oat/qchw/mark";
const char kApplyRecheckPath[] = "/api/oat/qchw/applyrecheck";
const char kConfirmQcPath[] = "/api/oat/qchw/confirmqc";
} // namespace

MainNaviHelper::MainNaviHelper(KivNetwork *network, QObject *parent)
    : ApiHelper(network, parent)
{
}

// Posts the counselor id to the path; with no application or user the id sent is 0. Returns -1
// when there is no network or the post gives no positive id, so a failed queue leaves no id to
// match.
int MainNaviHelper::postCount(const char *path)
{
    KivNetwork *queue = network();
    if (!queue)
        return -1;
    Application *app = Application::instance();
    const UserInfo *user = app ? app->userInfo() : nullptr;
    const int teacherId = user ? user->teacherId : 0;
    const int id = queue->post(apiUrl(path), KivNetwork::Params{{QStringLiteral("counselor_id"), teacherId}});
    return id > 0 ? id : -1;
}

void MainNaviHelper::requestConfirmCount()
{
    m_confirmRequestId = postCount(kConfirmCountPath);
}

void MainNaviHelper::requestQcCount()
{
    m_qcRequestId = postCount(kQcCountPath);
}

bool MainNaviHelper::isOwnRequest(int requestId) const
{
    // Only ids still outstanding match; -1 and 0 never do.
    return requestId > 0 && (requestId == m_confirmRequestId || requestId == m_qcRequestId);
}

void MainNaviHelper::handleReply(int requestId, bool ok, const QString &errorString, const QJsonValue &data)
{
    Q_UNUSED(errorString)
    if (!ok)
        return;
    // A missing or non-numeric field counts as 0.
    const QJsonObject counts = data.toObject();
    const int hw = counts.value(QStringLiteral("hw")).toInt(0);
    const int qa = counts.value(QStringLiteral("qa")).toInt(0);
    const int qaReject = counts.value(QStringLiteral("qa_reject")).toInt(0);
    if (requestId == m_confirmRequestId) {
        // Cleared before emitting, so a second reply with the same id is no longer recognised.
        m_confirmRequestId = -1;
        emit qcConfirmNumChanged(hw, qa, qaReject);
    } else if (requestId == m_qcRequestId) {
        m_qcRequestId = -1;
        emit qcUnfinishedNumChanged(hw, qa, qaReject);
    }
}

void MainNaviHelper::onResponse(EngineBrowser *browser, const EngineResourceRequest &request,
                                const EngineResourceResponse &response)
{
    Q_UNUSED(browser)
    // A request that never got an answer from the API host (the resource
    // server reports it as a gateway failure) changed nothing.
    if (response.status < 200 || response.status >= 400)
        return;
    // URLs are compared whole, so a URL with a query string matches no action.
    const QString root = AppRouter::rootUrl();
    if (request.url == root + QLatin1String(kMarkPath))
        requestQcCount();
    else if (request.url == root + QLatin1String(kApplyRecheckPath)
             || request.url == root + QLatin1String(kConfirmQcPath))
        requestConfirmCount();
}
