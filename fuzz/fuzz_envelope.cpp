// The two readers of the school's common reply envelope.
#include "ApiHelper.h"
#include "FuzzQt.h"
#include "NetBaseHelper.h"

#include <QJsonValue>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzQt::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Both readers get the same bytes, and their results are dropped, so only a crash or a
    // sanitizer report counts.
    const QByteArray body = FuzzQt::bytes(data, size);
    QJsonValue value;
    QString error;
    NetBaseHelper::parseReply(body, value, error);
    QJsonValue apiValue;
    QString apiError;
    // The API reader also takes an HTTP status; 200 is given for every input.
    ApiHelper::parseReply(200, body, &apiError, &apiValue);
    return 0;
}
