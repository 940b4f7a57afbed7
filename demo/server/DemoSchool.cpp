/*
 * Serves the school-wide endpoints from an in-memory copy of school.json. load reads and expands
 * the file, caching accounts, videos and quality-check counts, and addRoutes binds each exact path
 * to a handler. Handlers read and change that cached data, so edits such as a new phone number or
 * answering status last until load runs again. The lookups by teacher id and api key back both the
 * handlers and queries such as isTeacher and subjects that DemoQuestionDesk uses.
 */
#include "DemoSchool.h"

#include "DemoJson.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

// The raw "params=" body of the messenger and user endpoints: percent-encoded JSON.
bool paramsObject(const DemoRequest &req, QJsonObject *out)
{
    // Fails without a params field, on a parse error, or when the JSON is an array or scalar
    // rather than an object. Form decoding has already undone the percent encoding.
    if (!req.has(QStringLiteral("params")))
        return false;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(req.value(QStringLiteral("params")).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    *out = doc.object();
    return true;
}

QString passwordHash(const QString &password)
{
    // The lower-case hex MD5 of the password's local 8-bit bytes. onLogin compares the client's
    // password field with it case-insensitively, so a client sends this digest rather than the
    // stored text.
    return QString::fromLatin1(
        QCryptographicHash::hash(password.toLocal8Bit(), QCryptographicHash::Md5).toHex());
}

} // namespace

bool DemoSchool::load(const QString &dataDir, const QString &base, QString *error)
{
    // m_base is set even when reading fails. It is also the base handed to DemoJson::expand and
    // prefixes the URLs built by the version, installer and wxcode replies.
    m_base = base;
    QJsonObject school;
    if (!DemoJson::readObject(QDir(dataDir).filePath(QStringLiteral("school.json")), &school, error))
        return false;
    m_school = DemoJson::expand(school, base).toObject();
    m_accounts = m_school.value(QStringLiteral("accounts")).toArray();
    m_videos = m_school.value(QStringLiteral("videos")).toArray();
    m_qc = m_school.value(QStringLiteral("qc")).toObject();
    // The next video id is one above the highest id on file, e.g. ids 3 and 8 give 9; it never
    // drops below its current value.
    for (const QJsonValue &v : m_videos)
        m_nextVideoId = qMax(m_nextVideoId, v.toObject().value(QStringLiteral("id")).toInt() + 1);
    return true;
}

void DemoSchool::addRoutes(DemoRoutes *routes)
{
    using namespace std::placeholders;
    routes->insert(QStringLiteral("/api/rurudi/versionrecord/fullsearch"),
                   [this](const DemoRequest &r) { return onVersion(r); });
    routes->insert(QLatin1String(kOfferedInstaller), [](const DemoRequest &) {
        // an installer's bytes: no page of text, the same on every download
        QByteArray bytes(kOfferedInstallerBytes, '\0');
        // Each byte is (i*131 + i/4096) modulo 256, so bytes 0, 1 and 2 are 0, 131 and 6 and the
        // content depends only on kOfferedInstallerBytes. The first four bytes are then
        // overwritten with the literal signature.
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 131 + i / 4096) & 0xff);
        bytes.replace(0, 4, "\x7f" "ELF");
        return DemoReply::bytes(bytes, QStringLiteral("application/octet-stream"));
    });
    routes->insert(QStringLiteral("/api/oas/login/login"), [this](const DemoRequest &r) { return onLogin(r); });
    routes->insert(QStringLiteral("/api/oas/login/qrcode"), [this](const DemoRequest &r) { return onQrCode(r); });
    routes->insert(QStringLiteral("/api/oat/qchw/confirmcount"),
                   [this](const DemoRequest &r) { return onCount(r, QStringLiteral("confirm")); });
    routes->insert(QStringLiteral("/api/oat/qchw/qccount"),
                   [this](const DemoRequest &r) { return onCount(r, QStringLiteral("unfinished")); });
    // mark settles an item in the unfinished counts, while applyrecheck and confirmqc both settle
    // one in the confirm counts.
    routes->insert(QStringLiteral("/api/oat/qchw/mark"),
                   [this](const DemoRequest &r) { return onQcAction(r, QStringLiteral("unfinished")); });
    routes->insert(QStringLiteral("/api/oat/qchw/applyrecheck"),
                   [this](const DemoRequest &r) { return onQcAction(r, QStringLiteral("confirm")); });
    routes->insert(QStringLiteral("/api/oat/qchw/confirmqc"),
                   [this](const DemoRequest &r) { return onQcAction(r, QStringLiteral("confirm")); });
    routes->insert(QStringLiteral("/api/crm/counselor/searchstudent"),
                   [this](const DemoRequest &r) { return onSearchStudent(r); });
    routes->insert(QStringLiteral("/api/matrix/searchcontacts"),
                   [this](const DemoRequest &r) { return onSearchContacts(r); });
    routes->insert(QStringLiteral("/api/rurudi/userinfo/alterphonenum"),
                   [this](const DemoRequest &r) { return onAlterPhone(r); });
    routes->insert(QStringLiteral("/api/matrix/wxcode"), [this](const DemoRequest &) {
        // Addresses that native code loads itself: the server's own root.
        return DemoReply::ok(QJsonObject{
            {QStringLiteral("url"), m_base + QStringLiteral("/media/wxcode.png?t=")
                                        + QString::number(QDateTime::currentMSecsSinceEpoch())},
            {QStringLiteral("video"), m_base + QStringLiteral("/media/lesson01.mp4")},
            {QStringLiteral("base"), m_base},
        });
    });
    routes->insert(QStringLiteral("/api/oas/video/getvideolist"),
                   [this](const DemoRequest &r) { return onVideoList(r); });
    routes->insert(QStringLiteral("/api/oas/export/timetable"), [](const DemoRequest &) {
        // a file the pages download from the API host, not from the bundle
        DemoReply reply = DemoReply::bytes(QStringLiteral("星期,第一节,第二节,第三节\n周一,数学,物理,英语\n"
                                                          "周三,化学,数学,语文\n周五,英语,生物,数学\n")
                                               .repeated(2000)
                                               .toUtf8(),
                                           QStringLiteral("text/csv; charset=utf-8"));
        // An attachment disposition with a file name makes the client save the body as
        // timetable.csv instead of showing it.
        reply.headers.append({QStringLiteral("Content-Disposition"),
                              QStringLiteral("attachment; filename=\"timetable.csv\"")});
        return reply;
    });
}

int DemoSchool::accountIndexByTeacher(int teacherId) const
{
    for (int i = 0; i < m_accounts.size(); ++i) {
        const QJsonObject user = m_accounts.at(i).toObject().value(QStringLiteral("user")).toObject();
        // teacherId is stored as a string. toString() of a JSON number is empty and converts to 0,
        // as does a non-numeric string, so such accounts match only teacher id 0.
        if (user.value(QStringLiteral("teacherId")).toString().toInt() == teacherId)
            return i;
    }
    return -1;
}

int DemoSchool::accountIndexByApiKey(const QString &apiKey) const
{
    for (int i = 0; i < m_accounts.size(); ++i) {
        const QJsonObject user = m_accounts.at(i).toObject().value(QStringLiteral("user")).toObject();
        // An empty key never matches, even an account whose apiKey is empty or absent.
        if (!apiKey.isEmpty() && user.value(QStringLiteral("apiKey")).toString() == apiKey)
            return i;
    }
    return -1;
}

bool DemoSchool::isTeacher(int teacherId) const
{
    // Login accounts are searched before the school's teacher list, which is keyed by its uid
    // string.
    if (accountIndexByTeacher(teacherId) >= 0)
        return true;
    for (const QJsonValue &t : m_school.value(QStringLiteral("teachers")).toArray()) {
        if (t.toObject().value(QStringLiteral("uid")).toString().toInt() == teacherId)
            return true;
    }
    return false;
}

QString DemoSchool::teacherName(int teacherId) const
{
    const int index = accountIndexByTeacher(teacherId);
    if (index >= 0) {
        return m_accounts.at(index).toObject().value(QStringLiteral("user")).toObject()
            .value(QStringLiteral("name_chinese")).toString();
    }
    for (const QJsonValue &t : m_school.value(QStringLiteral("teachers")).toArray()) {
        if (t.toObject().value(QStringLiteral("uid")).toString().toInt() == teacherId)
            return t.toObject().value(QStringLiteral("name_chinese")).toString();
    }
    // Unknown ids get a fixed fallback name rather than an empty string.
    return QStringLiteral("老师");
}

QString DemoSchool::teacherAvatar(int teacherId) const
{
    const int index = accountIndexByTeacher(teacherId);
    // Only login accounts carry avatars; teachers found only in the teacher list get an empty
    // string.
    if (index < 0)
        return QString();
    return m_accounts.at(index).toObject().value(QStringLiteral("user")).toObject()
        .value(QStringLiteral("head_img_url")).toString();
}

int DemoSchool::answeringStatus(int teacherId) const
{
    const int index = accountIndexByTeacher(teacherId);
    if (index < 0)
        return 0;
    // The value is stored as a string; an unknown teacher, or a value that is not a numeric
    // string, reads as 0.
    return m_accounts.at(index).toObject().value(QStringLiteral("user")).toObject()
        .value(QStringLiteral("answering_status")).toString().toInt();
}

void DemoSchool::setAnsweringStatus(int teacherId, int status)
{
    const int index = accountIndexByTeacher(teacherId);
    if (index < 0)
        return;
    // The nested JSON values are copies, so the user object is rebuilt and put back into
    // m_accounts. An unknown teacher is ignored by the early return.
    QJsonObject account = m_accounts.at(index).toObject();
    QJsonObject user = account.value(QStringLiteral("user")).toObject();
    user.insert(QStringLiteral("answering_status"), QString::number(status));
    account.insert(QStringLiteral("user"), user);
    m_accounts.replace(index, account);
}

QJsonArray DemoSchool::onlineTeachers() const
{
    QJsonArray online;
    for (const QJsonValue &t : m_school.value(QStringLiteral("teachers")).toArray()) {
        // A teacher without an online key, or with a non-boolean value, counts as online.
        if (t.toObject().value(QStringLiteral("online")).toBool(true))
            online.append(DemoJson::visible(t.toObject()));
    }
    return online;
}

QJsonArray DemoSchool::subjects() const
{
    return m_school.value(QStringLiteral("subjects")).toArray();
}

QJsonObject DemoSchool::addVideo(int teacherId, const QString &title, const QString &url,
                                 const QString &cover)
{
    const QDateTime now = QDateTime::currentDateTime();
    QJsonObject video{
        {QStringLiteral("id"), m_nextVideoId++},
        {QStringLiteral("counselor_id"), teacherId},
        {QStringLiteral("title"), title},
        {QStringLiteral("url"), url},
        {QStringLiteral("cover"), cover},
        {QStringLiteral("create_time"), DemoJson::timeText(now)},
    };
    // Prepending makes onVideoList list the newest video first.
    m_videos.prepend(video);
    return video;
}

DemoReply DemoSchool::onVersion(const DemoRequest &req)
{
    const QString missing = req.missingInt({QStringLiteral("offset")});
    if (!missing.isEmpty())
        return DemoReply::badRequest(QStringLiteral("参数错误: ") + missing);
    QJsonArray versions = m_school.value(QStringLiteral("versions")).toArray();
    // Without m_offerUpgrade the versions go out as stored. With it, every entry whose sys_type is
    // "win" is rewritten to offer kOfferedVersion with a fixed changelog and an installer URL
    // under m_base; other platforms stay as they are.
    if (m_offerUpgrade) {
        for (int i = 0; i < versions.size(); ++i) {
            QJsonObject entry = versions.at(i).toObject();
            if (entry.value(QStringLiteral("sys_type")).toString() != QLatin1String("win"))
                continue;
            entry.insert(QStringLiteral("version_code"), QLatin1String(kOfferedVersion));
            entry.insert(QStringLiteral("version_info"), QStringLiteral("1. 录制面板支持双击录制\n2. 修复若干问题"));
            entry.insert(QStringLiteral("http_url"), m_base + QLatin1String(kOfferedInstaller));
            versions.replace(i, entry);
        }
    }
    // The list sits nested as data.data inside the envelope.
    return DemoReply::ok(QJsonObject{{QStringLiteral("data"), versions}});
}

DemoReply DemoSchool::onLogin(const DemoRequest &req)
{
    if (!req.has(QStringLiteral("device")))
        return DemoReply::badRequest(QStringLiteral("参数错误: device"));
    // The presence of a token field selects token login even when the token is empty. An empty
    // token never matches and gets the token-login failure message.
    const bool byToken = req.has(QStringLiteral("token"));
    if (!byToken && (!req.has(QStringLiteral("username")) || !req.has(QStringLiteral("password"))))
        return DemoReply::badRequest(QStringLiteral("参数错误: username/password"));
    // The first matching account wins, and its user object is the reply data.
    for (const QJsonValue &a : qAsConst(m_accounts)) {
        const QJsonObject account = a.toObject();
        bool match = false;
        if (byToken) {
            match = !req.value(QStringLiteral("token")).isEmpty()
                && req.value(QStringLiteral("token")) == account.value(QStringLiteral("token")).toString();
        } else {
            match = req.value(QStringLiteral("username")) == account.value(QStringLiteral("username")).toString()
                && req.value(QStringLiteral("password")).compare(
                       passwordHash(account.value(QStringLiteral("password")).toString()),
                       Qt::CaseInsensitive) == 0;
        }
        if (match)
            return DemoReply::ok(account.value(QStringLiteral("user")), QStringLiteral("登录成功"));
    }
    return DemoReply::fail(byToken ? QStringLiteral("二维码已失效，请刷新后重新扫码")
                                   : QStringLiteral("用户名或密码错误"));
}

DemoReply DemoSchool::onQrCode(const DemoRequest &)
{
    // Hands out the token of the first account that has one, so every call returns the same token.
    for (const QJsonValue &a : qAsConst(m_accounts)) {
        const QString token = a.toObject().value(QStringLiteral("token")).toString();
        if (!token.isEmpty())
            return DemoReply::ok(QJsonObject{{QStringLiteral("token"), token}});
    }
    return DemoReply::fail(QStringLiteral("暂无可用的二维码"));
}

DemoReply DemoSchool::onCount(const DemoRequest &req, const QString &kind)
{
    const QString missing = req.missingInt({QStringLiteral("counselor_id")});
    if (!missing.isEmpty())
        return DemoReply::badRequest(QStringLiteral("参数错误: ") + missing);
    // kind picks the confirm or unfinished counts; a missing count reads as 0.
    const QJsonObject counts = m_qc.value(kind).toObject();
    return DemoReply::ok(QJsonObject{
        {QStringLiteral("hw"), counts.value(QStringLiteral("hw")).toInt()},
        {QStringLiteral("qa"), counts.value(QStringLiteral("qa")).toInt()},
        {QStringLiteral("qa_reject"), counts.value(QStringLiteral("qa_reject")).toInt()},
    });
}

DemoReply DemoSchool::onQcAction(const DemoRequest &req, const QString &kind)
{
    // The quality-check pages post these; each one settles one item of its kind.
    QString type = req.value(QStringLiteral("type"));
    // Any type other than hw or qa_reject, including none, settles a qa item.
    if (type != QLatin1String("hw") && type != QLatin1String("qa_reject"))
        type = QStringLiteral("qa");
    QJsonObject counts = m_qc.value(kind).toObject();
    // Counts never go below zero: qa 1 becomes 0 and stays 0 on the next call.
    counts.insert(type, qMax(0, counts.value(type).toInt() - 1));
    m_qc.insert(kind, counts);
    return DemoReply::ok(QJsonObject{{type, counts.value(type)}}, QStringLiteral("操作成功"));
}

DemoReply DemoSchool::onSearchStudent(const DemoRequest &req)
{
    const QString missing = req.missingInt({QStringLiteral("counselor_id"), QStringLiteral("offset"),
                                             QStringLiteral("page")});
    if (!missing.isEmpty())
        return DemoReply::badRequest(QStringLiteral("参数错误: ") + missing);
    // When both are sent, stu_phone takes precedence over stu_name and searches the student's
    // phone field instead of the name.
    const bool byPhone = req.has(QStringLiteral("stu_phone"));
    if (!byPhone && !req.has(QStringLiteral("stu_name")))
        return DemoReply::badRequest(QStringLiteral("参数错误: stu_name"));
    // The caller's apiKey must belong to a login account; an absent key reads as empty and never
    // matches.
    if (accountIndexByApiKey(req.value(QStringLiteral("apiKey"))) < 0)
        return DemoReply::fail(QStringLiteral("登录已过期，请重新登录"));
    const QString word = req.value(byPhone ? QStringLiteral("stu_phone") : QStringLiteral("stu_name")).trimmed();
    bool ok = false;
    // offset is the page size and page counts from 1, both clamped to at least 1. missingInt has
    // already ensured that both parse.
    const int offset = qMax(1, req.intValue(QStringLiteral("offset"), &ok));
    const int page = qMax(1, req.intValue(QStringLiteral("page"), &ok));
    QJsonArray hits;
    for (const QJsonValue &s : m_school.value(QStringLiteral("students")).toArray()) {
        const QJsonObject student = s.toObject();
        const QString field = student.value(byPhone ? QStringLiteral("phone") : QStringLiteral("stu_name")).toString();
        // An empty search word matches no one rather than everyone.
        if (!word.isEmpty() && field.contains(word))
            hits.append(DemoJson::visible(student));
    }
    QJsonArray pageHits;
    // Page 2 with offset 10 takes hits 10 to 19; total still counts every hit.
    for (int i = (page - 1) * offset; i < hits.size() && i < page * offset; ++i)
        pageHits.append(hits.at(i));
    return DemoReply::ok(QJsonObject{{QStringLiteral("data"), pageHits}, {QStringLiteral("total"), hits.size()}});
}

DemoReply DemoSchool::onSearchContacts(const DemoRequest &req)
{
    QJsonObject params;
    // teacher_id must be a JSON number and word a string, though only word is used.
    if (!paramsObject(req, &params) || !params.value(QStringLiteral("teacher_id")).isDouble()
        || !params.value(QStringLiteral("word")).isString())
        return DemoReply::badRequest(QStringLiteral("参数错误: params"));
    const QString word = params.value(QStringLiteral("word")).toString().trimmed();
    QJsonArray hits;
    for (const QJsonValue &c : m_school.value(QStringLiteral("contacts")).toArray()) {
        const QJsonObject contact = c.toObject();
        if (word.isEmpty())
            continue;
        // A substring of nickname, display_name or username is enough, and the whole contact
        // object is returned without passing through DemoJson::visible.
        if (contact.value(QStringLiteral("nickname")).toString().contains(word)
            || contact.value(QStringLiteral("display_name")).toString().contains(word)
            || contact.value(QStringLiteral("username")).toString().contains(word))
            hits.append(contact);
    }
    return DemoReply::ok(QJsonObject{{QStringLiteral("contacts"), hits}});
}

DemoReply DemoSchool::onAlterPhone(const DemoRequest &req)
{
    QJsonObject params;
    if (!paramsObject(req, &params) || !params.value(QStringLiteral("query")).isObject())
        return DemoReply::badRequest(QStringLiteral("参数错误: params"));
    // The apiKey is read from inside params, not from a form field.
    const int index = accountIndexByApiKey(params.value(QStringLiteral("apiKey")).toString());
    if (index < 0)
        return DemoReply::fail(QStringLiteral("登录已过期，请重新登录"));
    const QString phone = params.value(QStringLiteral("query")).toObject().value(QStringLiteral("phone")).toString();
    static const QRegularExpression elevenDigits(QStringLiteral("^1\\d{10}$"));
    // An empty phone passes and clears the number. Any other value must be 11 digits starting with
    // 1, e.g. 13800000000.
    if (!phone.isEmpty() && !elevenDigits.match(phone).hasMatch())
        return DemoReply::fail(QStringLiteral("手机号格式不正确"));
    QJsonObject account = m_accounts.at(index).toObject();
    QJsonObject user = account.value(QStringLiteral("user")).toObject();
    user.insert(QStringLiteral("phone"), phone);
    account.insert(QStringLiteral("user"), user);
    m_accounts.replace(index, account);
    return DemoReply::ok(QJsonObject{{QStringLiteral("phone"), phone}}, QStringLiteral("修改成功"));
}

DemoReply DemoSchool::onVideoList(const DemoRequest &)
{
    // Returns the whole list, newest first, with no paging.
    return DemoReply::ok(QJsonObject{{QStringLiteral("data"), m_videos}, {QStringLiteral("total"), m_videos.size()}});
}
