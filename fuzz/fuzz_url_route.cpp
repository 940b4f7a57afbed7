// Addresses asked of the API host: the URL filter, the route lookup of the
// native routes, and the resource server's check of a request's head. The
// input is "<method> <target>\n<header lines>".
#include "AppProvider.h"
#include "AppRouter.h"
#include "EngineRequestCheck.h"
#include "EngineResourceManager.h"
#include "FuzzQt.h"

namespace {
// Claims every non-empty URL it is handed, so a route that matches counts as handled.
class Route : public AppProvider::Delegate
{
public:
    void OnRequest(QString url, bool &handled) override { handled = !url.isEmpty(); }
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzQt::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Route route;
    // Built once for the whole run and never freed. Only the two native routes under the root URL
    // are registered.
    static EngineResourceManager *manager = [] {
        auto *m = new EngineResourceManager;
        m->setUrlFilter(&AppRouter::filterUrl);
        auto *routes = new AppProvider;
        routes->addDelegate(AppRouter::rootUrl() + QStringLiteral("/api/login"), &route);
        routes->addDelegate(AppRouter::rootUrl() + QStringLiteral("/ipc/open"), &route);
        m->addProvider(routes, 0, QStringLiteral("provider_native"), true);
        return m;
    }();

    const QByteArray input = FuzzQt::bytes(data, size);
    // For "POST /api/login\nHost: x", the method is "POST" and the URL is the root plus
    // "/api/login". With no space, the whole first line is the target and the method is GET.
    const int lineEnd = input.indexOf('\n');
    const QByteArray first = lineEnd < 0 ? input : input.left(lineEnd);
    const int space = first.indexOf(' ');
    EngineResourceRequest request;
    request.method = space < 0 ? QByteArray("GET") : first.left(space);
    const QByteArray target = space < 0 ? first : first.mid(space + 1);
    request.url = AppRouter::rootUrl() + QString::fromUtf8(target);
    EngineResourceResponse response;
    manager->handle(&request, &response);
    // The filter also sees the raw input, header lines and all, not only the target.
    AppRouter::filterUrl(QString::fromUtf8(input));

    // the head's lines as name: value pairs
    EngineRequestCheck::Headers headers;
    if (lineEnd >= 0) {
        for (const QByteArray &line : input.mid(lineEnd + 1).split('\n')) {
            // A line with no colon, or one that starts with a colon, is dropped. The value keeps
            // its leading space and any trailing carriage return.
            const int colon = line.indexOf(':');
            if (colon > 0)
                headers.emplace_back(line.left(colon).toStdString(), line.mid(colon + 1).toStdString());
        }
    }
    // The same fixed text is passed as the third argument for every input, and the check's result
    // is dropped.
    EngineRequestCheck::check(request.method.toStdString(), headers, "secret-value");
    // Every parsed header, kept or not by the check, also goes through forwardable.
    for (const auto &h : headers)
        EngineRequestCheck::forwardable(h.first, h.second);
    return 0;
}
