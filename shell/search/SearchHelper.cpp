/*
 * Sends the search popup's two searches through the network queue and turns their replies into
 * SearchItem lists. Each search method stores the queue's id in its pending-id field and returns
 * it. handleReply takes only a reply whose id matches a pending one, clears that field and emits
 * the matching finished signal. A new search of the same kind replaces the pending id, so the
 * reply to the older search is dropped.
 */
#include "SearchHelper.h"

#include "Global.h"
#include "KivNetwork.h"
#include "UserInfo.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

namespace {
const char kSearchStudentPath[] = "/api/crm/counselor/searchstudent";
const char kSearchContactsPath[] = "/api/matrix/searchcontacts";

int requestResult(int id)
{
    // Any id below 1 means the request was not queued. This includes a missing queue, whose stored
    // -1 comes back as -2.
    return id < 1 ? -2 : id;
}
} // namespace

SearchHelper::SearchHelper(KivNetwork *network, QObject *parent)
    : ApiHelper(network, parent)
{
}

int SearchHelper::searchStudent(const UserInfo *user, const QString &word)
{
    if (!user)
        return -1;
    // Five to eleven digits are (part of) a phone number, anything else a name.
    static const QRegularExpression phone(QStringLiteral("^\\d{5,11}$"));
    // "12345" searches stu_phone, while "1234" or "12a45" searches stu_name.
    const bool byPhone = phone.match(word).hasMatch();
    const KivNetwork::Params params{
        {QStringLiteral("apiKey"), user->apiKey},
        {QStringLiteral("counselor_id"), user->teacherId},
        {QStringLiteral("offset"), 100},
        {QStringLiteral("page"), 1},
        {byPhone ? QStringLiteral("stu_phone") : QStringLiteral("stu_name"), word},
    };
    KivNetwork *queue = network();
    studentRequestId = queue ? queue->post(apiUrl(kSearchStudentPath), params) : -1;
    return requestResult(studentRequestId);
}

int SearchHelper::searchContacts(const UserInfo *user, const QString &word)
{
    if (!user)
        return -1;
    const QJsonObject params{
        {QStringLiteral("teacher_id"), user->teacherId},
        {QStringLiteral("word"), word},
    };
    // The JSON is sent compact and percent-encoded as one form field named params.
    const QByteArray body = QByteArrayLiteral("params=")
        + QUrl::toPercentEncoding(QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact)));
    KivNetwork *queue = network();
    contactRequestId = queue ? queue->post(apiUrl(kSearchContactsPath), body) : -1;
    return requestResult(contactRequestId);
}

void SearchHelper::handleReply(int requestId, bool ok, const QString &errorString,
                               const QJsonValue &data)
{
    if (requestId < 1 || (requestId != studentRequestId && requestId != contactRequestId))
        return;
    const bool student = requestId == studentRequestId;
    QList<SearchItem> list;
    if (ok) {
        // Data that is not an object, or that lacks the array, gives an empty list that is still
        // reported as ok.
        const QJsonArray rows = data.toObject()
                                    .value(student ? QStringLiteral("data") : QStringLiteral("contacts"))
                                    .toArray();
        for (const QJsonValue &row : rows)
            list.append(SearchItem::fromJson(row.toObject()));
    }
    if (student) {
        // The id is cleared before the emission, so a search started from a connected slot keeps
        // its new id.
        studentRequestId = -1;
        emit searchStudentFinished(ok ? 1 : 0, errorString, ok ? &list : nullptr);
    } else {
        contactRequestId = -1;
        emit searchContactsFinished(ok ? 1 : 0, errorString, ok ? &list : nullptr);
    }
}
