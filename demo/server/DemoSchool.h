#pragma once

#include "DemoRoutes.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// The school's people and the shell's endpoints: version check, sign-in,
// quality-check counts, search, phone change, the video list.
class DemoSchool
{
public:
    bool load(const QString &dataDir, const QString &base, QString *error);
    // The version check offers a newer client for this system than the
    // program's own (kOfferedVersion), with a small installer to download
    // (kOfferedInstaller); else the data's versions as they are.
    void setUpgradeOffer(bool on) { m_offerUpgrade = on; }
    static constexpr const char *kOfferedVersion = "4.5.0.0";
    static constexpr const char *kOfferedInstaller = "/download/pavik-setup-4.5.0.0.run";
    static constexpr int kOfferedInstallerBytes = 2 * 1024 * 1024;
    void addRoutes(DemoRoutes *routes);

    bool isTeacher(int teacherId) const;
    QString teacherName(int teacherId) const;
    QString teacherAvatar(int teacherId) const;
    int answeringStatus(int teacherId) const;
    void setAnsweringStatus(int teacherId, int status);
    QJsonArray onlineTeachers() const;
    QJsonArray subjects() const;
    QString base() const { return m_base; }
    // Adds an uploaded video to the video list and returns its entry.
    QJsonObject addVideo(int teacherId, const QString &title, const QString &url,
                         const QString &cover);

private:
    DemoReply onVersion(const DemoRequest &req);
    DemoReply onLogin(const DemoRequest &req);
    DemoReply onQrCode(const DemoRequest &req);
    DemoReply onCount(const DemoRequest &req, const QString &kind);
    DemoReply onQcAction(const DemoRequest &req, const QString &kind);
    DemoReply onSearchStudent(const DemoRequest &req);
    DemoReply onSearchContacts(const DemoRequest &req);
    DemoReply onAlterPhone(const DemoRequest &req);
    DemoReply onVideoList(const DemoRequest &req);

    int accountIndexByTeacher(int teacherId) const;
    int accountIndexByApiKey(const QString &apiKey) const;

    QString m_base;
    QJsonObject m_school;
    QJsonArray m_accounts;
    QJsonArray m_videos;
    QJsonObject m_qc;
    int m_nextVideoId = 1;
    bool m_offerUpgrade = false;
};
