/*
 * Serves the teacher-side endpoints of the question desk by reading and changing state held in
 * DemoSchool, and hands uploaded video bytes to DemoServices for storage before recording the
 * video in the school's list. addRoutes binds each path to a member handler. Each handler checks
 * its parameters first and returns a bad-request or fail reply before touching any state. Handlers
 * for one teacher go through refuseTeacher, which yields the id or the reply to send instead. Both
 * pointers are borrowed and must stay valid while routes run.
 */
#include "DemoTeacherDesk.h"

#include "DemoSchool.h"
#include "DemoServices.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

namespace {

// Every missing or malformed parameter is answered with the same bad-request text naming that
// parameter.
DemoReply missing(const QString &name)
{
    return DemoReply::badRequest(QStringLiteral("参数错误: ") + name);
}

} // namespace

DemoTeacherDesk::DemoTeacherDesk(DemoSchool *school, DemoServices *services)
    : m_school(school)
    , m_services(services)
{
}

void DemoTeacherDesk::addRoutes(DemoRoutes *routes)
{
    const QString q = QStringLiteral("/api/oas/question/");
    // bind turns a member-function pointer into a route callback that captures this, so the object
    // must outlive the routes table.
    auto bind = [this](DemoReply (DemoTeacherDesk::*handler)(const DemoRequest &)) {
        return [this, handler](const DemoRequest &r) { return (this->*handler)(r); };
    };
    routes->insert(q + QStringLiteral("getavailablesubject"), bind(&DemoTeacherDesk::onSubjects));
    routes->insert(q + QStringLiteral("setonoff"), bind(&DemoTeacherDesk::onSetOnOff));
    routes->insert(q + QStringLiteral("getAnsweringStatusByUserId"), bind(&DemoTeacherDesk::onAnsweringStatus));
    routes->insert(q + QStringLiteral("getrolemember"), bind(&DemoTeacherDesk::onOnlineTeachers));
    routes->insert(QStringLiteral("/api/oas/video/uploadvideo"), bind(&DemoTeacherDesk::onUploadVideo));
}

std::optional<DemoReply> DemoTeacherDesk::refuseTeacher(const DemoRequest &req, int *teacher) const
{
    // A non-empty result names the parameter to report.
    const QString bad = req.missingInt({QStringLiteral("teacher_id")});
    if (!bad.isEmpty())
        return missing(bad);
    bool ok = false;
    *teacher = req.intValue(QStringLiteral("teacher_id"), &ok);
    // A well-formed id that the school does not know gets a fail reply, not a bad request.
    if (!m_school->isTeacher(*teacher))
        return DemoReply::fail(QStringLiteral("教师不存在"));
    return std::nullopt;
}

DemoReply DemoTeacherDesk::onSubjects(const DemoRequest &)
{
    return DemoReply::ok(QJsonObject{{QStringLiteral("data"), m_school->subjects()}});
}

DemoReply DemoTeacherDesk::onSetOnOff(const DemoRequest &req)
{
    int teacher = 0;
    if (const std::optional<DemoReply> refused = refuseTeacher(req, &teacher))
        return *refused;
    // The switch toggles whatever the client sends: any nonzero status becomes 0 and 0 becomes 1.
    // The reply carries the new value and a message that matches it.
    const int status = m_school->answeringStatus(teacher) ? 0 : 1;
    m_school->setAnsweringStatus(teacher, status);
    return DemoReply::ok(QJsonObject{{QStringLiteral("answer_status"), status}},
                         status ? QStringLiteral("已开始接单") : QStringLiteral("已关闭接单"));
}

DemoReply DemoTeacherDesk::onAnsweringStatus(const DemoRequest &req)
{
    int teacher = 0;
    if (const std::optional<DemoReply> refused = refuseTeacher(req, &teacher))
        return *refused;
    return DemoReply::ok(QJsonObject{{QStringLiteral("answering_status"), m_school->answeringStatus(teacher)}});
}

DemoReply DemoTeacherDesk::onOnlineTeachers(const DemoRequest &req)
{
    const QString bad = req.missingInt({QStringLiteral("counselor_id")});
    if (!bad.isEmpty())
        return missing(bad);
    const QJsonArray teachers = m_school->onlineTeachers();
    // Example: answer counts 3 and 4 give a total of 7 and an integer average of 3; with no
    // teachers the average is 0, so nothing divides by zero.
    int total = 0;
    for (const QJsonValue &t : teachers)
        total += t.toObject().value(QStringLiteral("answerNum")).toInt();
    return DemoReply::ok(QJsonObject{
        {QStringLiteral("count"), teachers.size()},
        {QStringLiteral("average"), teachers.isEmpty() ? 0 : total / teachers.size()},
        {QStringLiteral("data"), teachers},
    });
}

DemoReply DemoTeacherDesk::onUploadVideo(const DemoRequest &req)
{
    // The upload needs a multipart body, since its video comes as a file part.
    if (!req.multipart)
        return DemoReply::badRequest(QStringLiteral("需要 multipart/form-data"));
    const QString bad = req.missingInt({QStringLiteral("counselor_id")});
    if (!bad.isEmpty())
        return missing(bad);
    const QString title = req.value(QStringLiteral("title")).trimmed();
    if (title.isEmpty())
        return missing(QStringLiteral("title"));
    const DemoRequest::Part *video = req.part(QStringLiteral("video"));
    // The video part needs a file name and bytes; the image part is optional, and an empty one
    // leaves the cover empty.
    if (!video || video->fileName.isEmpty() || video->data.isEmpty())
        return missing(QStringLiteral("video"));
    bool ok = false;
    const int teacher = req.intValue(QStringLiteral("counselor_id"), &ok);
    if (!m_school->isTeacher(teacher))
        return DemoReply::fail(QStringLiteral("教师不存在"));
    // Example: teacher 7 gives "video/7/<ms>_"; the millisecond prefix keeps two uploads of the
    // same file name apart unless they land in the same millisecond.
    const QString stem = QStringLiteral("video/%1/%2_").arg(teacher).arg(QDateTime::currentMSecsSinceEpoch());
    // fileName() keeps only the last segment of the client's file name, so folders in it cannot
    // move the file out of the stem.
    const QString url = m_services->storeFile(stem + QFileInfo(video->fileName).fileName(), video->data);
    QString cover;
    if (const DemoRequest::Part *image = req.part(QStringLiteral("image"))) {
        if (!image->data.isEmpty())
            cover = m_services->storeFile(stem + QStringLiteral("cover_") + QFileInfo(image->fileName).fileName(), image->data);
    }
    // The reply's data is the new video entry that the school returns.
    return DemoReply::ok(m_school->addVideo(teacher, title, url, cover), QStringLiteral("上传成功"));
}
