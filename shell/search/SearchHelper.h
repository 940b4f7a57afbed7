#ifndef SEARCHHELPER_H
#define SEARCHHELPER_H

#include "ApiHelper.h"
#include "SearchItem.h"

#include <QList>
#include <QString>

class KivNetwork;
class UserInfo;

// The two searches of the search popup: students of the teacher's classes
// (form fields) and the teacher's messenger contacts (a JSON "params" body).
// Only the replies to the pending request of each kind are taken.
class SearchHelper : public ApiHelper
{
    Q_OBJECT
public:
    explicit SearchHelper(KivNetwork *network, QObject *parent = nullptr);

    // The request id; -1 without a user, -2 when the request was not queued.
    int searchStudent(const UserInfo *user, const QString &word);
    int searchContacts(const UserInfo *user, const QString &word);

    // The id of the pending request of each kind, -1 when none. Setting one
    // to -1 drops the reply to that request.
    int studentRequestId = -1;
    int contactRequestId = -1;

signals:
    // The list is null when ok is 0 and lives only during the emission.
    void searchStudentFinished(int ok, QString error, QList<SearchItem> *list);
    void searchContactsFinished(int ok, QString error, QList<SearchItem> *list);

protected:
    void handleReply(int requestId, bool ok, const QString &errorString,
                     const QJsonValue &data) override;
};

#endif // SEARCHHELPER_H
