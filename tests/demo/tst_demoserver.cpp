/*
 * Tests the demo server over HTTP through helpers from the DemoServerTest base. get, post,
 * postForm and send each return an Answer with status, headers and body, and the tests share
 * m_server and m_net with the base. Most tests use the server the base provides. Tests that need
 * other options delete m_server and store a new server started with arguments such as
 * --keep-requests, --keep-bytes or --uploads. The checks cover the request record in memory and at
 * /__demo/requests, the signed upload and log services, byte ranges and injected faults on media,
 * the web front end, and loading fixture data from a folder.
 */
#include "DemoServerTest.h"
#include "DemoTroubleRequest.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

// The demo school's own services and workings: its request record, the
// upload service, the log collector, media with their troubles, the web
// front end and a test's own data.
class tst_DemoServer : public DemoServerTest
{
    Q_OBJECT

private slots:
    // The record is cleared first, so indexes 0 to 2 are exactly the three requests below. Each
    // entry keeps the method, path, raw body, target with query, parsed query pairs, headers and a
    // rising seq. DemoServer::field reads a form field out of a recorded body.
    void requestRecord()
    {
        m_server->clearRequests();
        postForm(QStringLiteral("/api/oas/question/questiondetail"), {{"question_id", "5002"}});
        get(QStringLiteral("/media/q01.png?v=1"));
        post(QStringLiteral("/appid/a.gif"), "content=[]", {{"X-Log-Appid", "1"}});
        const QJsonArray all = m_server->requests();
        QCOMPARE(all.size(), 3);
        const QJsonObject first = all.at(0).toObject();
        QCOMPARE(first.value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
        QCOMPARE(first.value(QStringLiteral("path")).toString(), QStringLiteral("/api/oas/question/questiondetail"));
        QCOMPARE(first.value(QStringLiteral("body")).toString(), QStringLiteral("question_id=5002"));
        QCOMPARE(DemoServer::field(first, "question_id"), QStringLiteral("5002"));
        const QJsonObject second = all.at(1).toObject();
        QCOMPARE(second.value(QStringLiteral("target")).toString(), QStringLiteral("/media/q01.png?v=1"));
        QCOMPARE(second.value(QStringLiteral("query")).toArray().first().toArray().at(1).toString(), QStringLiteral("1"));
        QCOMPARE(all.at(2).toObject().value(QStringLiteral("headers")).toObject().value(QStringLiteral("X-Log-Appid")).toString(), QStringLiteral("1"));
        QVERIFY(second.value(QStringLiteral("seq")).toInt() > first.value(QStringLiteral("seq")).toInt());
        // The same record over HTTP.
        const QJsonArray overHttp = QJsonDocument::fromJson(get(QStringLiteral("/__demo/requests")).body).array();
        QCOMPARE(overHttp.last().toObject().value(QStringLiteral("path")).toString(), QStringLiteral("/appid/a.gif"));
    }

    // The record kept in memory holds the latest requests within its bound,
    // a large one by its head; the record file keeps every request whole.
    void requestRecordInMemoryIsBounded()
    {
        // The server is restarted with a bound of 40 records. 50 GETs plus 3 large POSTs make 53
        // requests, with seq 1 to 53.
        delete m_server;
        m_server = new DemoServer(QString(), {QStringLiteral("--keep-requests"), QStringLiteral("40")});
        QVERIFY(m_server->isRunning());
        for (int i = 0; i < 50; ++i)
            get(QStringLiteral("/nowhere?n=%1").arg(i));
        // About 1 MiB of '&' placed between invalid percent escapes, so the body is both large and
        // malformed. Its entry in memory must drop the body and keep only bodySize and the cut
        // flag.
        const QByteArray malformed = "%%%" + QByteArray(1024 * 1024, '&') + "=%zz";
        for (int i = 0; i < 3; ++i)
            post(QStringLiteral("/api/oas/question/questiondetail"), malformed);

        const Answer answer = get(QStringLiteral("/__demo/requests"));
        QCOMPARE(answer.status, 200);
        // Forty records averaging less than 16 KiB each shows that none of the large bodies was
        // kept whole.
        QVERIFY2(answer.body.size() < 40 * 16 * 1024, qPrintable(QString::number(answer.body.size())));
        const QJsonArray kept = QJsonDocument::fromJson(answer.body).array();
        QCOMPARE(kept.size(), 40);
        for (int i = 0; i < kept.size(); ++i)
            QCOMPARE(kept.at(i).toObject().value(QStringLiteral("seq")).toInt(), 53 - 39 + i);
        QCOMPARE(kept.first().toObject().value(QStringLiteral("target")).toString(), QStringLiteral("/nowhere?n=13"));
        const QJsonObject large = kept.last().toObject();
        QCOMPARE(large.value(QStringLiteral("path")).toString(), QStringLiteral("/api/oas/question/questiondetail"));
        QCOMPARE(large.value(QStringLiteral("bodySize")).toInt(), malformed.size());
        QVERIFY(large.value(QStringLiteral("cut")).toBool());
        QVERIFY(!large.contains(QStringLiteral("body")));

        // requests() is not limited by --keep-requests. It returns all 53 requests, and the last
        // one has the full malformed body byte for byte.
        const QJsonArray all = m_server->requests();
        QCOMPARE(all.size(), 53);
        QCOMPARE(all.first().toObject().value(QStringLiteral("target")).toString(), QStringLiteral("/nowhere?n=0"));
        QCOMPARE(all.last().toObject().value(QStringLiteral("body")).toString().toLatin1(), malformed);

        // Emptied on request, and filled again.
        QCOMPARE(send(m_net.deleteResource(QNetworkRequest(m_server->url(QStringLiteral("/__demo/requests"))))).status,
                 200);
        get(QStringLiteral("/nowhere?n=last"));
        // After the DELETE, the record lists only the single GET made afterwards.
        const QJsonArray again = QJsonDocument::fromJson(get(QStringLiteral("/__demo/requests")).body).array();
        QCOMPARE(again.size(), 1);
        QCOMPARE(again.first().toObject().value(QStringLiteral("target")).toString(), QStringLiteral("/nowhere?n=last"));
    }

    // Within the bound of requests, the bytes kept are bounded too.
    void requestRecordInMemoryIsBoundedInBytes()
    {
        // The bound here is 1 MiB of bytes. 100 bodies of 14000 bytes come to about 1.4 MB, so the
        // oldest records must be dropped even though the count alone would not require it. Roughly
        // 1048576 / 14000 ≈ 74 bodies fit, which lies between the 50 and 100 checked below.
        delete m_server;
        m_server = new DemoServer(QString(), {QStringLiteral("--keep-bytes"), QString::number(1024 * 1024)});
        QVERIFY(m_server->isRunning());
        const int count = 100;
        QNetworkRequest request(m_server->url(QStringLiteral("/api/oas/question/questiondetail")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "text/plain");
        const QByteArray body(14000, 'b');
        for (int i = 0; i < count; ++i)
            QVERIFY(send(m_net.post(request, body)).status > 0);
        const QByteArray kept = get(QStringLiteral("/__demo/requests")).body;
        // 16 KiB above the bound is allowed for the JSON around the kept records.
        QVERIFY2(kept.size() <= 1024 * 1024 + 16 * 1024, qPrintable(QString::number(kept.size())));
        const QJsonArray records = QJsonDocument::fromJson(kept).array();
        QVERIFY(records.size() > 50);
        QVERIFY(records.size() < count);
        // The newest record is always kept whole: seq 100 with its full 14000-byte body.
        QCOMPARE(records.last().toObject().value(QStringLiteral("seq")).toInt(), count);
        QCOMPARE(records.last().toObject().value(QStringLiteral("body")).toString().size(), body.size());
        QCOMPARE(m_server->requests().size(), count);
    }

    void uploadService_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("appid");
        QTest::addColumn<int>("httpStatus");
        // The request is accepted only with the right key and appid 1000045. A wrong key or a
        // wrong appid gives 403 with stat 0.
        QTest::newRow("signed") << DemoServer::uploadKey() << "1000045" << 200;
        QTest::newRow("wrong key") << "other.keyxx" << "1000045" << 403;
        QTest::newRow("wrong app") << DemoServer::uploadKey() << "1000046" << 403;
    }
    void uploadService()
    {
        QFETCH(QString, key);
        QFETCH(QString, appid);
        QFETCH(int, httpStatus);
        // The sign is base64 of md5hex(key&t) followed by &t, where t is the current Unix time in
        // seconds sent in plain text.
        const QString t = QString::number(QDateTime::currentSecsSinceEpoch());
        const QByteArray h = md5Hex((key + "&" + t).toUtf8());
        const QString sign = QString::fromLatin1((h + "&" + t.toLatin1()).toBase64());
        const QString dstPath = QStringLiteral("pavik/2026/12/12/dev-1/4242/abcd_101530123.zip");
        const Answer list = postForm(QStringLiteral("/serverlist"), {{"sign", sign}, {"appid", appid}, {"dstPath", dstPath}});
        QCOMPARE(list.status, httpStatus);
        if (httpStatus != 200) {
            QCOMPARE(list.json().value(QStringLiteral("stat")).toInt(), 0);
            return;
        }
        QCOMPARE(list.json().value(QStringLiteral("stat")).toInt(), 1);
        const QJsonObject target = list.json().value(QStringLiteral("data")).toArray().first().toObject();
        QCOMPARE(target.value(QStringLiteral("method")).toString(), QStringLiteral("PUT"));
        // The PUT goes to the host url of the first target. Sent without headers it gets 403; sent
        // with every header copied from the target it gets 200.
        QNetworkRequest put{QUrl(target.value(QStringLiteral("host")).toString())};
        // Without the target's header the transfer is refused.
        QCOMPARE(send(m_net.put(put, "zip bytes")).status, 403);
        const QJsonObject header = target.value(QStringLiteral("header")).toObject();
        for (auto it = header.begin(); it != header.end(); ++it)
            put.setRawHeader(it.key().toLatin1(), it.value().toString().toLatin1());
        QCOMPARE(send(m_net.put(put, "zip bytes")).status, 200);
        // asurl ends with dstPath and must serve back exactly the bytes that were uploaded.
        QVERIFY(target.value(QStringLiteral("asurl")).toString().endsWith(dstPath));
        QCOMPARE(get(QUrl(target.value(QStringLiteral("asurl")).toString()).path()).body, QByteArray("zip bytes"));
    }

    // With --uploads the school also keeps every file it receives in a
    // folder, by its path on the server (what the teacher journeys check).
    void uploadsKeptInFolder()
    {
        // QTemporaryDir deletes the folder when the test returns, which is after the file has been
        // checked.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        delete m_server;
        m_server = new DemoServer(QString(), {QStringLiteral("--uploads"), folder.path()});
        QVERIFY(m_server->isRunning());
        const QString t = QString::number(QDateTime::currentSecsSinceEpoch());
        const QByteArray h = md5Hex((DemoServer::uploadKey() + "&" + t).toUtf8());
        const QString sign = QString::fromLatin1((h + "&" + t.toLatin1()).toBase64());
        const QString dstPath = QStringLiteral("pavik/2026/12/12/dev-1/4242/take_101530123.mp4");
        const Answer list = postForm(QStringLiteral("/serverlist"), {{"sign", sign}, {"appid", "1000045"}, {"dstPath", dstPath}});
        QCOMPARE(list.status, 200);
        const QJsonObject target = list.json().value(QStringLiteral("data")).toArray().first().toObject();
        QNetworkRequest put{QUrl(target.value(QStringLiteral("host")).toString())};
        const QJsonObject header = target.value(QStringLiteral("header")).toObject();
        for (auto it = header.begin(); it != header.end(); ++it)
            put.setRawHeader(it.key().toLatin1(), it.value().toString().toLatin1());
        QCOMPARE(send(m_net.put(put, "take bytes")).status, 200);
        // The file is stored in the folder at dstPath, including its nested directories.
        QFile kept(QDir(folder.path()).filePath(dstPath));
        QVERIFY2(kept.open(QIODevice::ReadOnly), qPrintable(kept.fileName()));
        QCOMPARE(kept.readAll(), QByteArray("take bytes"));
    }

    void logCollector_data()
    {
        QTest::addColumn<QByteArray>("sign");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("httpStatus");
        // The valid sign is md5hex of appid, '&' and the timestamp, followed directly by a fixed
        // secret with no separator. The same appid and timestamp are sent in the headers.
        const QByteArray time = "1765536000123";
        const QByteArray good = md5Hex("5368824&" + time + "5e0c9a7b13d4f2868ab1c0e3d7f95a24");
        // The op value contains & and =, so the form value has to be taken as everything after
        // content= instead of being split on &. Going by the row names, a body without content= is
        // 400, and a percent-encoded value is not decoded, so it fails as JSON and is also 400.
        QTest::newRow("signed") << good << QByteArray("content=[{\"op\":\"a&b=c\"}]") << 200;
        QTest::newRow("wrong sign") << md5Hex("x") << QByteArray("content=[]") << 403;
        QTest::newRow("no content") << good << QByteArray("[]") << 400;
        QTest::newRow("not json") << good << QByteArray("content=%5B%5D") << 400;
    }
    void logCollector()
    {
        QFETCH(QByteArray, sign);
        QFETCH(QByteArray, body);
        QFETCH(int, httpStatus);
        const Answer answer = post(QStringLiteral("/appid/c.gif"), body,
            {{"X-Log-TimeStamp", "1765536000123"}, {"X-Log-Sign", sign}, {"X-Log-Appid", "5368824"}});
        QCOMPARE(answer.status, httpStatus);
        const QJsonArray batches = QJsonDocument::fromJson(get(QStringLiteral("/__demo/logs")).body).array();
        // /__demo/logs lists the accepted batches. The count assumes the log is empty at the start
        // of each row: a refused post adds nothing, and an accepted one appears as a single batch
        // of type 2.
        QCOMPARE(batches.size(), httpStatus == 200 ? 1 : 0);
        if (httpStatus == 200) {
            QCOMPARE(batches.first().toObject().value(QStringLiteral("type")).toInt(), 2);
            QCOMPARE(batches.first().toObject().value(QStringLiteral("records")).toArray().first().toObject().value(QStringLiteral("op")).toString(),
                     QStringLiteral("a&b=c"));
        }
    }

    // A record that an earlier batch brought (the same text) is not kept
    // again, so a batch sent again after a cut upload is harmless; records
    // alike within one batch are all kept.
    void logCollectorKeepsARecordOnce()
    {
        const QList<QPair<QByteArray, QByteArray>> signedHeaders{
            {"X-Log-TimeStamp", "1765536000123"},
            {"X-Log-Sign", md5Hex("5368824&1765536000123" "5e0c9a7b13d4f2868ab1c0e3d7f95a24")},
            {"X-Log-Appid", "5368824"}};
        const QByteArray first = "content=[{\"n\":1,\"t\":\"5\"},{\"n\":2},{\"n\":2}]";
        // the same records again, one of them with its keys in another order
        const QByteArray again = "content=[{\"t\":\"5\",\"n\":1},{\"n\":2},{\"n\":3},{\"n\":3},{\"n\":1,\"t\":\"6\"}]";
        // Trace: the first batch keeps {n:1,t:5}, {n:2} and {n:2}, since duplicates within one
        // batch stay. The second batch drops {t:5,n:1}, the same record with its keys reordered,
        // and {n:2}, which is already kept; it keeps both {n:3} and {n:1,t:6}. The third batch
        // adds nothing but still gets 200.
        QCOMPARE(post(QStringLiteral("/appid/b.gif"), first, signedHeaders).status, 200);
        QCOMPARE(post(QStringLiteral("/appid/b.gif"), again, signedHeaders).status, 200);
        // a batch all of whose records are kept already is answered as taken
        QCOMPARE(post(QStringLiteral("/appid/b.gif"), QByteArray("content=[{\"n\":2}]"), signedHeaders).status, 200);
        QStringList kept;
        // Each record is written out again in compact form. QJsonObject keeps its keys sorted, so
        // the expected strings list n before t.
        for (const QJsonValue &batch : QJsonDocument::fromJson(get(QStringLiteral("/__demo/logs")).body).array()) {
            for (const QJsonValue &record : batch.toObject().value(QStringLiteral("records")).toArray())
                kept << QString::fromUtf8(QJsonDocument(record.toObject()).toJson(QJsonDocument::Compact));
        }
        QCOMPARE(kept, QStringList({"{\"n\":1,\"t\":\"5\"}", "{\"n\":2}", "{\"n\":2}", "{\"n\":3}", "{\"n\":3}",
                                    "{\"n\":1,\"t\":\"6\"}"}));
    }

    void media()
    {
        const Answer whole = get(QStringLiteral("/media/q01.png"));
        QCOMPARE(whole.status, 200);
        QCOMPARE(whole.headers.value("content-length").toInt(), whole.body.size());
        QVERIFY(whole.body.startsWith("\x89PNG"));
        // Range bounds are inclusive, so bytes=4-11 is 8 bytes, the same as mid(4, 8). A start
        // beyond the end of the file gives 416.
        const Answer part = get(QStringLiteral("/media/q01.png"), "bytes=4-11");
        QCOMPARE(part.status, 206);
        QCOMPARE(part.body, whole.body.mid(4, 8));
        QCOMPARE(get(QStringLiteral("/media/q01.png"), "bytes=99999999-").status, 416);
        QCOMPARE(get(QStringLiteral("/media/none.png")).status, 404);
        // a range of a missing file is still a missing file; every range must fit
        const Answer missingPart = get(QStringLiteral("/media/none.png"), "bytes=5000-");
        QCOMPARE(missingPart.status, 404);
        QCOMPARE(missingPart.json().value(QStringLiteral("status")), QJsonValue(false));
        QCOMPARE(get(QStringLiteral("/media/q01.png"), "bytes=0-1,99999999-").status, 416);
        // A percent-encoded ../ in a media path gives 404 instead of serving a file outside the
        // media folder.
        QCOMPARE(get(QStringLiteral("/media/..%2Fschool.json")).status, 404);

        // With the manual redirect policy the 302 stays visible. The path from its Location header
        // is then fetched and must return more than 1000 bytes of audio.
        QNetworkRequest voice(m_server->url("/voice/voice01.aac"));
        voice.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        const Answer redirect = send(m_net.get(voice));
        QCOMPARE(redirect.status, 302);
        const Answer audio = get(QUrl(QString::fromLatin1(redirect.headers.value("location"))).path());
        QCOMPARE(audio.status, 200);
        QVERIFY(audio.body.size() > 1000);
    }

    // A medium sent slowly: the head at once, the body (or the range asked
    // for) whole but only after about the time asked; cut, a range stops
    // at the body's half, its bytes those of its own place.
    void mediaInTrouble_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QByteArray>("range");
        QTest::newRow("slow") << "slow" << QByteArray();
        QTest::newRow("slow range") << "slow" << QByteArray("bytes=4-11");
        QTest::newRow("cut") << "cut" << QByteArray();
        QTest::newRow("cut range") << "cut" << QByteArray("bytes=100-");
    }
    void mediaInTrouble()
    {
        QFETCH(QString, mode);
        QFETCH(QByteArray, range);
        const QString path = QStringLiteral("/media/q01.png");
        const QByteArray whole = get(path).body;
        QVERIFY(whole.size() > 1000);
        constexpr int kMs = 1500;
        // demoTrouble sets the mode for one request on this path: slow waits 1500 ms, and cut is
        // given 0.
        QVERIFY(demoTrouble(m_server, path, mode, 1, mode == QLatin1String("slow") ? kMs : 0));
        QNetworkRequest request(m_server->url(path));
        if (!range.isEmpty())
            request.setRawHeader("Range", range);
        QNetworkReply *reply = m_net.get(request);
        // The timer starts at the first metaDataChanged, when the headers arrive, so elapsed()
        // measures the delay of the body and not the connection setup.
        QElapsedTimer sinceHead;
        QByteArray body;
        connect(reply, &QNetworkReply::metaDataChanged, this, [&sinceHead] {
            if (!sinceHead.isValid())
                sinceHead.start();
        });
        // Data is collected as it arrives, and the readAll after finished collects whatever is
        // left.
        connect(reply, &QNetworkReply::readyRead, this, [&body, reply] { body += reply->readAll(); });
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(30000));
        body += reply->readAll();
        QVERIFY(sinceHead.isValid());
        // offset only matters in cut mode, where the range row asks for data from byte 100.
        const int offset = range.isEmpty() ? 0 : 100;
        if (mode == QLatin1String("slow")) {
            QCOMPARE(reply->error(), QNetworkReply::NoError);
            QCOMPARE(body, range.isEmpty() ? whole : whole.mid(4, 8));
            // the range is its share of the time; the whole body nearly all of it
            if (range.isEmpty())
                QVERIFY2(sinceHead.elapsed() >= kMs * 9 / 10, qPrintable(QString::number(sinceHead.elapsed())));
        } else {
            QVERIFY(reply->error() != QNetworkReply::NoError);
            // A cut reply ends with an error after delivering bytes from offset up to half of the
            // body. For a 2000-byte file, the plain row gets bytes 0 to 999 and the range row gets
            // bytes 100 to 999, which is 900 bytes.
            QCOMPARE(body, whole.mid(offset, whole.size() / 2 - offset));
        }
        reply->deleteLater();
        // the trouble was for one request
        QCOMPARE(get(path).body, whole);
    }

    void webFrontEnd()
    {
        // Module routes serve the oa_web index page, and /matrix/chat serves the matrix_web page
        // whatever its query.
        const Answer module = get(QStringLiteral("/question/index"));
        QCOMPARE(module.status, 200);
        QCOMPARE(module.body, get(QStringLiteral("/frontend/oa_web/index.html")).body);
        QCOMPARE(get(QStringLiteral("/matrix/chat?id=1")).body, get(QStringLiteral("/frontend/matrix_web/index.html")).body);
        QCOMPARE(get(QStringLiteral("/frontend/oa_web/static/qrcode.html")).status, 200);
        QCOMPARE(get(QStringLiteral("/frontend/none.html")).status, 404);

        // The version reply's bundle address serves the bundle that was built.
        const Answer bundle = get(QStringLiteral("/download/pavik_web.zip"));
        // The bundle starts with PK, the zip signature. A setup file name under /download gives
        // 404.
        QCOMPARE(bundle.status, 200);
        QVERIFY(bundle.body.startsWith("PK"));
        QCOMPARE(get(QStringLiteral("/download/pavik-setup-9.9.9.9.exe")).status, 404);

        // The bundle beside the programs holds the pages under their paths.
        QProcess unzip;
        // unzip -Z1 lists the entries of the built bundle, one per line, and requires unzip on
        // PATH. Each page must be in the bundle under its server path, without the leading slash.
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), QStringLiteral(KIV_APP_DIR "/web_content/pavik_web.zip")});
        QVERIFY(unzip.waitForFinished(10000));
        const QString listing = QString::fromUtf8(unzip.readAllStandardOutput());
        for (const char *path : {"frontend/oa_web/index.html", "frontend/oa_web/static/qrcode.html",
                                 "frontend/matrix_web/index.html", "frontend/matrix_moments/index.html"})
            QVERIFY2(listing.contains(QLatin1String(path)), path);
    }

    void fixtureData()
    {
        QTemporaryDir dir;
        // Builds a fixture folder from a copy of school.json and a questions.json holding one
        // question with id 7. A getquestion request for teacher 10086 must return that question.
        QVERIFY(QFile::copy(QStringLiteral(KIV_DEMO_DATA "/school.json"), dir.filePath("school.json")));
        QFile questions(dir.filePath("questions.json"));
        QVERIFY(questions.open(QIODevice::WriteOnly));
        questions.write(R"({"questions":[{"id":7,"stu_id":1,"status":0,"subject_id":2,"minutes_ago":5}],"messages":[]})");
        questions.close();
        // fixture is a local object, so it stops when the test returns.
        DemoServer fixture(dir.path());
        QVERIFY(fixture.isRunning());
        QNetworkRequest request(fixture.url("/api/oas/question/getquestion"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        const Answer pulled = send(m_net.post(request, "teacher_id=10086"));
        QCOMPARE(pulled.data().toObject().value(QStringLiteral("id")).toInt(), 7);

        QFile broken(dir.filePath("questions.json"));
        QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write("{not json");
        broken.close();
        // Once questions.json is no longer valid JSON, a server pointed at the same folder must
        // fail to start, so isRunning() is false.
        DemoServer refused(dir.path());
        QVERIFY(!refused.isRunning());
    }
};

QTEST_GUILESS_MAIN(tst_DemoServer)
#include "tst_demoserver.moc"
