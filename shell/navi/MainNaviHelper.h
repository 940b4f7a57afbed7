#ifndef MAINNAVIHELPER_H
#define MAINNAVIHELPER_H

#include "ApiHelper.h"
#include "SimpleHandler.h"

class KivNetwork;

// The quality-check badge counts of the navigation bar. Asks the API host
// for them, and asks again whenever a page posts a quality-check action.
class MainNaviHelper : public ApiHelper, public SimpleHandler::ResponseDelegate
{
    Q_OBJECT

public:
    MainNaviHelper(KivNetwork *network, QObject *parent = nullptr);

    // Queue the count requests; each keeps its id until its reply.
    void requestConfirmCount();
    void requestQcCount();

    int confirmRequestId() const { return m_confirmRequestId; }
    int qcRequestId() const { return m_qcRequestId; }

    bool isOwnRequest(int requestId) const override;
    void handleReply(int requestId, bool ok, const QString &errorString, const QJsonValue &data) override;

    // SimpleHandler::ResponseDelegate
    void onResponse(EngineBrowser *browser, const EngineResourceRequest &request,
                    const EngineResourceResponse &response) override;

signals:
    void qcConfirmNumChanged(int hw, int qa, int qaReject);
    void qcUnfinishedNumChanged(int hw, int qa, int qaReject);

private:
    int postCount(const char *path);

    int m_confirmRequestId = -1;
    int m_qcRequestId = -1;
};

#endif // MAINNAVIHELPER_H
