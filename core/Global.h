#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// Fixed texts, endpoint paths, setting keys and small tables of the program.
// Endpoint constants are paths on the API host: turn them into URLs with
// apiUrl(), which follows the deployment's api.base.

extern const char kProgramVersion[]; // "4.4.5"

// Event-id ranges of the usage logs and the business id each belongs to;
// both bounds inclusive.
struct ModuleRange
{
    int lowest;
    int highest;
    const char *businessId;
};
extern const ModuleRange kModuleRanges[5];
// The business id of an event id, empty when no range holds it.
QString businessIdOfEvent(int eventId);

// Page names of the usage logs, in their fixed order.
extern const QStringList kPageNames;

// Event-id map: filled by the usage logs during start-up, read afterwards.
QMap<QString, int> &globalEventIdMap();

// Absolute URL of an API path on the deployment's API host.
QString apiUrl(const char *path);

// Question desk endpoints.
extern const char kUrlWaitForQuestionList[];
extern const char kUrlMySolvedQuestionList[];
extern const char kUrlQuestionDetail[];
extern const char kUrlRevocationMsg[];
extern const char kUrlRejectQuestion[];
extern const char kUrlDelQuestionAnswer[];
extern const char kUrlAvailableSubject[];
extern const char kUrlShiftQuestion[];
extern const char kUrlSendTextMsg[];
extern const char kUrlSendJoinMsg[];
extern const char kUrlSendAudioMsg[];
extern const char kUrlSendVideoMsg[];
extern const char kUrlCompleteReply[];
extern const char kUrlCompleteReaskReply[];
extern const char kUrlQuestionMsgList[];
extern const char kUrlSetLabel[];
extern const char kUrlSetOnOff[];
extern const char kUrlGetQuestion[];
extern const char kUrlAnsweringStatus[];
extern const char kUrlRoleMember[];
extern const char kUrlRecommendQuestionList[];
extern const char kUrlDelayQuestion[];
extern const char kUrlMarkWrongQuestion[];

// Video tool endpoints.
extern const char kUrlUploadVideo[];
extern const char kUrlVideoList[];
extern const char kUrlSearchVideoList[];
extern const char kUrlVideoListByDate[];
extern const char kUrlUpdateVideo[];
extern const char kUrlDeleteVideo[];
extern const char kUrlGenerateQrCode[];

// Drawing editor settings and look.
extern const char kEditorGroup[];
extern const char kEditorBgColor[];
extern const char kEditorFgColor[];
extern const char kEditorDashStyle[];
extern const char kEditorFillStyle[];
extern const char kEditorIsPressure[];
extern const char kEditorLineWidth[];
extern const char kEditorAreaStyle[];
extern const char kEditorTextEditImage[];

// Columns of the online-teacher table.
struct TableHeaderItem
{
    QString text;
    int width;
};
extern const TableHeaderItem kOnlineTeacherColumns[4];

// Reasons a teacher may give for rejecting a question; the first is empty.
extern const QStringList kRejectReasons;
