#pragma once

#include "DemoRoutes.h"

#include <optional>

class DemoSchool;
class DemoServices;

// The teacher's own side of the question desk, which needs no question:
// the subjects, the switch for taking orders, the answering status, the
// online teachers and the video tool's upload.
class DemoTeacherDesk
{
public:
    DemoTeacherDesk(DemoSchool *school, DemoServices *services);

    void addRoutes(DemoRoutes *routes);

    // Reads teacher_id into *teacher; the reply to send instead when it is
    // missing, not a number or not a teacher of the school.
    std::optional<DemoReply> refuseTeacher(const DemoRequest &req, int *teacher) const;

private:
    DemoReply onSubjects(const DemoRequest &req);
    DemoReply onSetOnOff(const DemoRequest &req);
    DemoReply onAnsweringStatus(const DemoRequest &req);
    DemoReply onOnlineTeachers(const DemoRequest &req);
    DemoReply onUploadVideo(const DemoRequest &req);

    DemoSchool *m_school;
    DemoServices *m_services;
};
