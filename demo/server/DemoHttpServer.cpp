/*
 * Serves the demo school over httplib: start binds the port, loads the sample data and gathers
 * every part's routes into one table, and run then listens. Every request, whatever its method,
 * goes through serve. Serve copies it into a DemoRequest, applies any trouble set for its path,
 * records it and answers it through dispatch while holding m_mutex, so the routes, the parts and
 * the record are reached by one pool thread at a time. The reply may then be spoiled, cut, slowed
 * or narrowed to byte ranges before httplib sends it.
 */
#include "DemoHttpServer.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

// m_desk gets pointers to m_school and m_services, which are declared before it in the class and
// so are constructed first.
DemoHttpServer::DemoHttpServer(const Options &options)
    : m_options(options)
    , m_services(options.dataDir, options.webDir, options.uploadKey)
    , m_desk(&m_school, &m_services)
{
}

int DemoHttpServer::start(QString *error)
{
    // Clients keep their connections: a closed idle connection races with a
    // client's next request, so keep them long and have threads for them.
    m_server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    // A connection may carry up to 1000 requests and stays open for 30 seconds of idleness between
    // them.
    m_server.set_keep_alive_max_count(1000);
    m_server.set_keep_alive_timeout(30);
    m_server.set_tcp_nodelay(true);
    // Bodies up to 512 MiB are accepted; httplib itself refuses anything larger before serve runs.
    m_server.set_payload_max_length(512 * 1024 * 1024);
    // A null reader tells serve there is no body to read; POST and PUT get httplib's content
    // reader, so their body is read only when serve or cutUpload asks for it.
    auto plain = [this](const httplib::Request &req, httplib::Response &res) { serve(req, res, nullptr); };
    auto withBody = [this](const httplib::Request &req, httplib::Response &res,
                           const httplib::ContentReader &reader) { serve(req, res, &reader); };
    // The catch-all pattern hands every path to serve, so routing happens in dispatch and not in
    // httplib.
    m_server.Get(".*", plain);
    m_server.Delete(".*", plain);
    m_server.Post(".*", withBody);
    m_server.Put(".*", withBody);
    // Requests that the HTTP library refuses itself (a broken request line,
    // a method without handlers) get the same JSON error as the rest.
    // Replies to byte ranges keep their own (empty) body.
    m_server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request &req,
                                                                        httplib::Response &res) {
        // An answer that already has a body, a range reply or a 416 is left as httplib made it.
        if (!res.body.empty() || !req.ranges.empty() || res.status == 416)
            return httplib::Server::HandlerResponse::Unhandled;
        // A 404 names the missing path; any other status keeps its number under a generic failure
        // envelope.
        const DemoReply reply = res.status == 404 ? DemoReply::notFound(QString::fromStdString(req.path))
                                                  : DemoReply::fail(QStringLiteral("请求无效"), res.status);
        res.set_content(reply.body.toStdString(), reply.contentType.toStdString());
        return httplib::Server::HandlerResponse::Handled;
    }));
    // An exception that escapes serve becomes a JSON 500 instead of httplib's default answer.
    m_server.set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr) {
        const DemoReply reply = DemoReply::fail(QStringLiteral("服务器内部错误"), 500);
        res.status = reply.status;
        res.set_content(reply.body.toStdString(), reply.contentType.toStdString());
    });

    // With port 0, bind_to_any_port returns the port it chose; an explicit port failing to bind is
    // turned into -1, so a single check covers both cases.
    int port = m_options.port;
    if (port == 0) {
        port = m_server.bind_to_any_port(m_options.host.toStdString());
    } else if (!m_server.bind_to_port(m_options.host.toStdString(), port)) {
        port = -1;
    }
    if (port <= 0) {
        *error = QStringLiteral("cannot listen on %1:%2").arg(m_options.host).arg(m_options.port);
        return -1;
    }
    // The base is built from the port actually bound, not the requested one, and is given to the
    // services and to the school's load.
    const QString base = QStringLiteral("http://%1:%2").arg(m_options.host).arg(port);
    m_services.setBase(base);
    m_services.setUploadsDir(m_options.uploadsDir);
    // On a failed load the loader has already filled error, so only -1 is returned here.
    if (!m_school.load(m_options.dataDir, base, error) || !m_desk.load(m_options.dataDir, error))
        return -1;
    m_services.addRoutes(&m_routes);
    m_school.setUpgradeOffer(m_options.offerUpgrade);
    m_school.addRoutes(&m_routes);
    m_desk.addRoutes(&m_routes);
    m_desk.setLively(m_options.lively);
    m_desk.setLargeSchool(m_options.largeSchool);
    // The record file is truncated on each start and opened last, so a failure here still returns
    // -1 after the routes were added.
    if (!m_options.recordFile.isEmpty()) {
        m_recordFile.setFileName(m_options.recordFile);
        if (!m_recordFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            *error = QStringLiteral("cannot write %1").arg(m_options.recordFile);
            return -1;
        }
    }
    return port;
}

void DemoHttpServer::run()
{
    // Only valid after a successful start, which did the binding; it blocks this thread while the
    // server runs.
    m_server.listen_after_bind();
}

void DemoHttpServer::serve(const httplib::Request &request, httplib::Response &response,
                           const httplib::ContentReader *reader)
{
    DemoRequest req;
    req.method = QString::fromStdString(request.method);
    req.path = QString::fromStdString(request.path);
    req.target = QString::fromStdString(request.target);
    // The query is split off target by hand because path holds no query string.
    const int question = req.target.indexOf(QLatin1Char('?'));
    if (question >= 0)
        req.query = DemoRequest::decodeForm(req.target.mid(question + 1).toUtf8());
    for (const auto &h : request.headers) {
        // httplib adds the socket's addresses as headers of its own.
        if (h.first == "REMOTE_ADDR" || h.first == "REMOTE_PORT" || h.first == "LOCAL_ADDR"
            || h.first == "LOCAL_PORT")
            continue;
        req.headers.append({QString::fromStdString(h.first), QString::fromStdString(h.second)});
    }
    // A trouble set for the path comes before anything is read.
    const DemoTrouble::Taken trouble = req.path.startsWith(QLatin1String("/__demo/"))
        ? DemoTrouble::Taken()
        : m_trouble.take(req.path);
    // Paths under /__demo/ get an empty Taken, so the control endpoints never suffer a trouble. A
    // cut with a body is handled before any of it is read; a cut on a request without a body falls
    // through and is applied to the answer instead.
    if (trouble.mode == DemoTrouble::Cut && reader) {
        cutUpload(request, response, req, reader, trouble);
        return;
    }
    if (reader) {
        // httplib calls the first callback at each part's header and the second with that part's
        // data chunks. Each chunk goes to the latest part and also to body, which ends up holding
        // all part data back to back without boundaries.
        if (request.is_multipart_form_data()) {
            req.multipart = true;
            (*reader)(
                [&req](const httplib::MultipartFormData &file) {
                    req.parts.append({QString::fromStdString(file.name), QString::fromStdString(file.filename),
                                      QString::fromStdString(file.content_type), QByteArray()});
                    return true;
                },
                [&req](const char *data, size_t length) {
                    // Guards against data that arrives before any part header.
                    if (!req.parts.isEmpty())
                        req.parts.last().data.append(data, int(length));
                    req.body.append(data, int(length));
                    return true;
                });
        } else {
            (*reader)([&req](const char *data, size_t length) {
                // The whole body is gathered in memory, up to the payload limit set in start.
                req.body.append(data, int(length));
                return true;
            });
        }
    }
    // Form fields come from the query of a GET and from a form-encoded body.
    req.form = req.query;
    // A multipart body is never decoded into form fields; only a form-encoded body adds its fields
    // after the query's.
    if (!req.multipart && req.header(QStringLiteral("Content-Type")).startsWith(QLatin1String("application/x-www-form-urlencoded")))
        req.form += DemoRequest::decodeForm(req.body);

    // A request held by its trouble is in the log from its arrival.
    const bool recorded = trouble.mode != DemoTrouble::None;
    // A troubled request is recorded before its wait, so a stalled one is visible in
    // /__demo/requests while it is held.
    if (recorded) {
        std::lock_guard<std::mutex> lock(m_mutex);
        record(req);
    }
    // The wait happens outside m_mutex, so a held request does not block the others.
    m_trouble.wait(req.path, trouble);
    DemoReply reply;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Reads of the request log and of the upload logs are not recorded, so looking at the log
        // does not grow it; the match is by prefix.
        if (!recorded && !req.path.startsWith(QLatin1String("/__demo/requests"))
            && !req.path.startsWith(QLatin1String("/__demo/logs")))
            record(req);
        // A stalled request ends with the same busy failure as an error once its wait is over;
        // control requests never reach this branch because they never take a trouble.
        if (trouble.mode == DemoTrouble::Error || trouble.mode == DemoTrouble::Stall)
            reply = DemoReply::fail(QStringLiteral("服务器繁忙，请稍后再试"));
        else if (trouble.mode == DemoTrouble::Unavailable)
            reply = DemoReply::fail(QStringLiteral("服务器维护中"), 503);
        else if (req.path == QLatin1String("/__demo/trouble"))
            reply = setTrouble(req);
        else
            reply = dispatch(req);
    }
    // Spoiling comes after dispatch so that it works on the real answer; modes it does not handle
    // leave the reply untouched.
    spoil(trouble.mode, &reply);
    // A cut answer skips the range handling below and sets its own headers.
    if (trouble.mode == DemoTrouble::Cut) {
        cutAnswer(reply, response);
        return;
    }
    // Byte ranges of a whole answer: 206 with those parts (httplib cuts
    // them), 416 when one starts beyond the end. Every other answer (an
    // error, a redirect) goes out whole.
    if (reply.status == 200 && !request.ranges.empty()) {
        const qint64 size = reply.body.size();
        bool satisfiable = true;
        for (const auto &range : request.ranges) {
            if (range.first >= size || (range.first < 0 && range.second <= 0))
                satisfiable = false;
        }
        if (satisfiable) {
            // The ranges stay on the request, and httplib cuts the 206 body from them when it
            // writes.
            reply.status = 206;
        } else {
            reply = DemoReply::bytes(QByteArray(), QStringLiteral("text/plain"), 416);
            reply.headers.append({QStringLiteral("Content-Range"), QStringLiteral("bytes */%1").arg(size)});
        }
    }
    if (reply.status != 206 && !request.ranges.empty()) {
        // The request is httplib's own local object; without ranges it
        // sends the answer as it is.
        const_cast<httplib::Request &>(request).ranges.clear();
    }
    response.status = reply.status;
    for (const auto &h : reply.headers)
        response.set_header(h.first.toStdString(), h.second.toStdString());
    // An empty body is sent at once even under Slow; an ms of 0 means the default kSlowMs.
    if (trouble.mode == DemoTrouble::Slow && !reply.body.isEmpty()) {
        slowAnswer(reply, response, trouble.ms > 0 ? trouble.ms : DemoTrouble::kSlowMs);
        return;
    }
    response.set_content(reply.body.toStdString(), reply.contentType.toStdString());
}

// Both callers hold m_mutex, which keeps seq and the record consistent. seq starts at 1 and counts
// only recorded requests. Each entry is one compact JSON line, flushed at once so the file can be
// read while the server runs.
void DemoHttpServer::record(const DemoRequest &req)
{
    QJsonObject entry = req.toJson();
    entry.insert(QStringLiteral("seq"), ++m_sequence);
    entry.insert(QStringLiteral("time"), QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
    const QByteArray line = QJsonDocument(entry).toJson(QJsonDocument::Compact);
    if (m_recordFile.isOpen()) {
        m_recordFile.write(line);
        m_recordFile.write("\n");
        m_recordFile.flush();
    }
    keep(entry, line.size());
}

void DemoHttpServer::keep(QJsonObject entry, qint64 size)
{
    // Size is the compact JSON length of the entry. Above 16 KiB only the head is kept, path and
    // target are limited to 1024 characters, cut is set to true, and the smaller size is counted
    // instead.
    if (size > kKeptEntryBytes) {
        // A large request is kept in memory by its head only (the file
        // record holds it whole).
        QJsonObject head;
        // QJsonObject drops a key inserted with an undefined value, so a name the entry lacks
        // simply stays absent from the head.
        for (const char *name : {"method", "path", "target", "seq", "time", "bodySize"})
            head.insert(QLatin1String(name), entry.value(QLatin1String(name)));
        for (const char *name : {"path", "target"}) {
            const QString text = head.value(QLatin1String(name)).toString();
            if (text.size() > kKeptTextChars)
                head.insert(QLatin1String(name), text.left(kKeptTextChars));
        }
        head.insert(QStringLiteral("cut"), true);
        entry = head;
        size = QJsonDocument(entry).toJson(QJsonDocument::Compact).size();
    }
    // m_recordSizes runs parallel to m_records, index for index, so removing the oldest of both
    // keeps m_recordBytes exact.
    m_records.append(entry);
    m_recordSizes.append(size);
    m_recordBytes += size;
    // The oldest entries go while either bound is exceeded, but the newest always stays, even when
    // it alone exceeds keptRequestBytes. With the default of 2000 requests, the 2001st entry
    // pushes out the first.
    while (m_records.size() > 1
           && (m_records.size() > m_options.keptRequests || m_recordBytes > m_options.keptRequestBytes)) {
        m_records.removeFirst();
        m_recordBytes -= m_recordSizes.takeFirst();
    }
}

DemoReply DemoHttpServer::dispatch(const DemoRequest &req)
{
    if (req.path == QLatin1String("/__demo/requests")) {
        // DELETE clears only the memory record; the record file keeps every line.
        if (req.method == QLatin1String("DELETE")) {
            m_records = QJsonArray();
            m_recordSizes.clear();
            m_recordBytes = 0;
            return DemoReply::ok();
        }
        return DemoReply::json(m_records);
    }
    if (req.path == QLatin1String("/__demo/logs"))
        return DemoReply::json(m_services.logBatches());
    // The desk is ticked and livened on every request that reaches the routes, before the route
    // runs, but not on the /__demo/ reads above.
    m_desk.tick();
    m_desk.liven(req);
    // Routes match the exact path only; anything unmatched falls to DemoServices.
    const auto route = m_routes.constFind(req.path);
    if (route != m_routes.constEnd())
        return route.value()(req);
    return m_services.handleOther(req);
}

DemoReply DemoHttpServer::setTrouble(const DemoRequest &req)
{
    // DemoTrouble checks the four fields itself; a non-empty message becomes a 400.
    const QString error = m_trouble.set(req.value(QStringLiteral("path")), req.value(QStringLiteral("mode")),
                                        req.value(QStringLiteral("count")), req.value(QStringLiteral("ms")));
    return error.isEmpty() ? DemoReply::ok() : DemoReply::badRequest(error);
}

void DemoHttpServer::cutUpload(const httplib::Request &request, httplib::Response &response, const DemoRequest &req,
                               const httplib::ContentReader *reader, const DemoTrouble::Taken &trouble)
{
    {
        // The upload is recorded before any of its body is read, because the request never reaches
        // the normal record step.
        std::lock_guard<std::mutex> lock(m_mutex);
        record(req);
    }
    // Half the body is read, then the reading stops; the answer's head goes
    // out and the connection drops where its body would follow.
    const qint64 length = QByteArray::fromStdString(request.get_header_value("Content-Length")).toLongLong();
    qint64 read = 0;
    auto enough = [&read, length](size_t n) {
        read += qint64(n);
        return read * 2 < length;
    };
    if (request.is_multipart_form_data()) {
        (*reader)([](const httplib::MultipartFormData &) { return true; },
                  [&enough](const char *, size_t n) { return enough(n); });
    } else {
        (*reader)([&enough](const char *, size_t n) { return enough(n); });
    }
    // the trouble's ms: the sender waits that long for the answer
    m_trouble.wait(req.path, trouble);
    // 64 bytes are announced but the provider returns false without writing, so httplib closes the
    // connection after the head.
    response.status = 200;
    response.set_content_provider(
        64, "application/json", [](size_t, size_t, httplib::DataSink &) { return false; });
}

void DemoHttpServer::spoil(DemoTrouble::Mode mode, DemoReply *reply)
{
    // Integer halving: a 101-byte body keeps 50 bytes.
    if (mode == DemoTrouble::Truncated) {
        reply->body.truncate(reply->body.size() / 2);
    } else if (mode == DemoTrouble::Garbage) {
        reply->body = QByteArrayLiteral("<!DOCTYPE html><html><head><title>502 Bad Gateway</title></head>"
                                        "<body><h1>502 Bad Gateway</h1></body></html>");
    } else if (mode == DemoTrouble::Picture) {
        // a green 160 x 120 PNG
        static const char png[] =
        "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\xa0\x00\x00\x00\x78"
        "\x08\x02\x00\x00\x00\xfa\xc0\x6e\x38\x00\x00\x00\xce\x49\x44\x41\x54\x78\xda\xed\xd1\x01\x0d\x00"
        "\x00\x08\xc3\xb0\x4b\x41\x0a\x52\x91\x8a\x8f\xa7\xc9\x14\xac\x99\x5b\x15\x17\x0b\x00\x0b\xb0\x00"
        "\x0b\xb0\x00\x0b\xb0\x00\x03\x16\x60\x01\x16\x60\x01\x16\x60\x01\x06\x2c\xc0\x02\x2c\xc0\x02\x2c"
        "\xc0\x02\x2c\xc0\x80\x05\x58\x80\x05\x58\x80\x05\x58\x80\x01\x0b\xb0\x00\x0b\xb0\x00\x0b\xb0\x00"
        "\x03\x16\x60\x01\x16\x60\x01\x16\x60\x01\x16\x60\xc0\x02\x2c\xc0\x02\x2c\xc0\x02\x2c\xc0\x80\x05"
        "\x58\x80\x05\x58\x80\x05\x58\x80\x01\xbb\x00\x58\x80\x05\x58\x80\x05\x58\x80\x05\x18\xb0\x00\x0b"
        "\xb0\x00\x0b\xb0\x00\x0b\x30\x60\x01\x16\x60\x01\x16\x60\x01\x16\x60\x01\x06\x2c\xc0\x02\x2c\xc0"
        "\x02\x2c\xc0\x02\x0c\x58\x80\x05\x58\x80\x05\x58\x80\x05\x18\xb0\x00\x0b\xb0\x00\x0b\xb0\x00\x0b"
        "\xb0\x00\x03\x16\x60\x01\x16\x60\x01\x16\x60\x01\x06\x2c\xc0\x02\x2c\xc0\x02\x2c\xc0\x02\x0c\xd8"
        "\x85\xe6\x1e\x08\x2d\x04\x66\x05\x34\x84\x9d\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";
        // The minus one drops the null that the literal adds; the explicit length keeps the
        // embedded zero bytes.
        reply->body = QByteArray(png, int(sizeof png) - 1);
    } else if (mode == DemoTrouble::Hollow) {
        // Status, body and content type become those of a plain ok reply; the real answer's
        // headers stay.
        const DemoReply hollow = DemoReply::ok();
        reply->status = hollow.status;
        reply->body = hollow.body;
        reply->contentType = hollow.contentType;
    }
}

void DemoHttpServer::cutAnswer(const DemoReply &reply, httplib::Response &response)
{
    // the whole length announced, half of the body sent, the connection closed
    const auto body = std::make_shared<std::string>(reply.body.toStdString());
    response.status = reply.status;
    for (const auto &h : reply.headers)
        response.set_header(h.first.toStdString(), h.second.toStdString());
    response.set_content_provider(body->size(), reply.contentType.toStdString(),
                                  [body](size_t offset, size_t, httplib::DataSink &sink) {
                                      // a byte range from its start up to the half
                                      const size_t half = body->size() / 2;
                                      // With a 100-byte body, 100 is announced, at most bytes up
                                      // to offset 50 are written, and returning false closes the
                                      // connection; a call starting at or past the half writes
                                      // nothing.
                                      if (offset < half)
                                          sink.write(body->data() + offset, half - offset);
                                      return false;
                                  });
}

void DemoHttpServer::slowAnswer(const DemoReply &reply, httplib::Response &response, int ms)
{
    // The head goes out at once; the body (or the byte range httplib cuts
    // from it) follows a piece at a time, each after its share of ms. A
    // client that hangs up ends the sending at its next piece.
    const auto body = std::make_shared<std::string>(reply.body.toStdString());
    // Each piece is the body divided by kSlowPieces, at least one byte, and each write waits ms
    // divided by kSlowPieces first. A remainder adds one more paced piece, and a body shorter than
    // kSlowPieces bytes goes one byte per pause and ends before ms.
    const size_t piece = std::max<size_t>(1, body->size() / DemoTrouble::kSlowPieces);
    const auto pause = std::chrono::microseconds(qint64(ms) * 1000 / DemoTrouble::kSlowPieces);
    response.set_content_provider(body->size(), reply.contentType.toStdString(),
                                  [body, piece, pause](size_t offset, size_t length, httplib::DataSink &sink) {
                                      std::this_thread::sleep_for(pause);
                                      // length is what httplib still wants (the range's length for
                                      // a 206), so a piece never runs past it or past the body's
                                      // end.
                                      const size_t n = std::min(piece, std::min(length, body->size() - offset));
                                      return sink.write(body->data() + offset, n);
                                  });
}
