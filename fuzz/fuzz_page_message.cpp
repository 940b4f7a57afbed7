// Messages from web pages to the program: the query handler's reading of a
// page's request and its hand-over to the delegate registered for its name.
#include "CefJSQueryHandler.h"
#include "FuzzQt.h"

#include <QJsonObject>

namespace {
class Reader : public CefJSQueryHandler::JSQueryDelegate
{
public:
    bool onQuery(EngineBrowser *, qint64, const QString &name, const QJsonObject &data,
                 const EngineQueryCallbackPtr &) override
    {
        for (auto it = data.begin(); it != data.end(); ++it)
            (void)it.value().toVariant();
        return !name.isEmpty();
    }
    void onQueryCanceled(qint64) override {}
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzQt::init(argc, argv);
    // the built-in messages' handlers are made on first use and owned by the
    // query handler
    for (const char *name : {"open_video_play_box", "open_tool_video_record"})
        CefJSQueryHandler::registerHandlerFactory(QString::fromLatin1(name), [] { return new Reader; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Reader reader;
    CefJSQueryHandler handler;
    handler.addDelegate(QByteArrayLiteral("play"), &reader);
    const QString request = QString::fromUtf8(FuzzQt::bytes(data, size));
    if (handler.OnQuery(nullptr, 0, 1, request, false, EngineQueryCallbackPtr()))
        handler.OnQueryCanceled(nullptr, 0, 1);
    return 0;
}
