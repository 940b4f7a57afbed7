// The sign-in and version-check replies: the envelope, then the teacher and
// the version entries as the sign-in reads them.
#include "ApiHelper.h"
#include "FuzzQt.h"
#include "Login.h"
#include "UserInfo.h"
#include "VersionInfo.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzQt::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QJsonValue value;
    QString error;
    ApiHelper::parseReply(200, FuzzQt::bytes(data, size), &error, &value);

    UserInfo user;
    if (user.fromJson(value.toObject()) && user.teacherId >= 1)
        Login::filterModules(user);

    const QJsonArray entries = value.toObject().value(QStringLiteral("data")).toArray();
    for (const QJsonValue &entry : entries) {
        VersionInfo info;
        if (info.fromJson(entry.toObject()))
            (void)info.version.toString();
    }
    return 0;
}
