/*
 * Holds the program's shared constants (version text, event-id ranges, page names, API endpoint
 * paths, editor setting keys, table columns and reject texts) and three small helpers over them.
 * businessIdOfEvent scans kModuleRanges for the range that holds an id. apiUrl joins an endpoint
 * path onto the deployment's API base. globalEventIdMap hands out one function-local map that
 * start-up code fills and later code reads.
 */
#include "Global.h"

#include "Deployment.h"

const char kProgramVersion[] = "4.4.5";

// The ranges ascend and do not overlap, so at most one holds an id; an id below 1000 or above 9999
// matches none.
const ModuleRange kModuleRanges[5] = {
    {1000, 4999, "oa_pavik"},
    {5000, 5999, "oa_question"},
    {6000, 7999, "oa_homework"},
    {8000, 8999, "oa_qc"},
    {9000, 9999, "oa_call"},
};

// Linear scan with inclusive bounds: 6500 falls in 6000–7999 and gives "oa_homework", 5999 gives
// "oa_question", and 0 gives an empty string.
QString businessIdOfEvent(int eventId)
{
    for (const ModuleRange &range : kModuleRanges) {
        if (eventId >= range.lowest && eventId <= range.highest)
            return QString::fromLatin1(range.businessId);
    }
    return QString();
}

// The usage logs use each name's position in this list, so inserting a name shifts the position of
// every later one.
const QStringList kPageNames = {
    QStringLiteral("LoginDialog"), QStringLiteral("MainWindow"), QStringLiteral("MainBannerForm"),
    QStringLiteral("MainToolForm"), QStringLiteral("MainQuestion"), QStringLiteral("StyledMessageBox"),
    QStringLiteral("WaitingDialog"), QStringLiteral("StudentInfoForm"), QStringLiteral("ScheduleNewStuForm"),
    QStringLiteral("ScheduleCorrectForm"), QStringLiteral("ScheduleLiveForm"), QStringLiteral("SummaryPanelForm"),
    QStringLiteral("SummaryRankingForm"), QStringLiteral("ScheduleSendMsgForm"), QStringLiteral("OfflineStuForm"),
    QStringLiteral("QuestionListForm"), QStringLiteral("QuestionDetail"), QStringLiteral("QuestionAnswerArea"),
    QStringLiteral("QcTaskDetailForm"), QStringLiteral("QcQuestionDetailForm"),
};

// Returns a reference, so callers insert into and read this one map directly.
QMap<QString, int> &globalEventIdMap()
{
    // Built on first use, so that other files may fill it during static
    // initialisation whatever the order.
    static QMap<QString, int> map;
    return map;
}

// Every trailing slash of the base is removed before the path, which starts with '/', is appended;
// a base ending in "//" and "/api/oas/video/deletevideo" therefore join with a single slash.
QString apiUrl(const char *path)
{
    QString base = Deployment::apiBase().toString();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QString::fromLatin1(path);
}

const char kUrlWaitForQuestionList[] = "/api/oas/questionlist/waitforquestionlist";
const char kUrlMySolvedQuestionList[] = "/api/oas/questionlist/getmysolvedquestionlist";
const char kUrlQuestionDetail[] = "/api/oas/question/questiondetail";
const char kUrlRevocationMsg[] = "/api/oas/questionmsg/revocationmsg";
const char kUrlRejectQuestion[] = "/api/oas/question/rejectquestion";
const char kUrlDelQuestionAnswer[] = "/api/oas/question/delquestionanswer";
const char kUrlAvailableSubject[] = "/api/oas/question/getavailablesubject";
const char kUrlShiftQuestion[] = "/api/oas/question/shiftquestion";
// The four send-message constants, the two completion constants and the three video-list constants
// each share one path, but each is its own array, so changing one path leaves the others as they
// are.
const char kUrlSendTextMsg[] = "/api/oas/questionmsg/recordteachermsg";
const char kUrlSendJoinMsg[] = "/api/oas/questionmsg/recordteachermsg";
const char kUrlSendAudioMsg[] = "/api/oas/questionmsg/recordteachermsg";
const char kUrlSendVideoMsg[] = "/api/oas/questionmsg/recordteachermsg";
const char kUrlCompleteReply[] = "/api/oas/question/completereply";
const char kUrlCompleteReaskReply[] = "/api/oas/question/completereply";
const char kUrlQuestionMsgList[] = "/api/oas/questionmsg/questionmsglist";
const char kUrlSetLabel[] = "/api/oas/question/setlabel";
const char kUrlSetOnOff[] = "/api/oas/question/setonoff";
const char kUrlGetQuestion[] = "/api/oas/question/getquestion";
const char kUrlAnsweringStatus[] = "/api/oas/question/getAnsweringStatusByUserId";
const char kUrlRoleMember[] = "/api/oas/question/getrolemember";
const char kUrlRecommendQuestionList[] = "/api/oas/question/getrecommendquestionlist";
const char kUrlDelayQuestion[] = "/api/oas/question/delayquestion";
const char kUrlMarkWrongQuestion[] = "/api/oas/question/markwrongquestion";

const char kUrlUploadVideo[] = "/api/oas/video/uploadvideo";
const char kUrlVideoList[] = "/api/oas/video/getvideolist";
const char kUrlSearchVideoList[] = "/api/oas/video/getvideolist";
const char kUrlVideoListByDate[] = "/api/oas/video/getvideolist";
const char kUrlUpdateVideo[] = "/api/oas/video/updatevideo";
const char kUrlDeleteVideo[] = "/api/oas/video/deletevideo";
const char kUrlGenerateQrCode[] = "/api/oas/video/generateqrcode";

const char kEditorGroup[] = "editor";
const char kEditorBgColor[] = "editor.bgColor";
const char kEditorFgColor[] = "editor.fgColor";
const char kEditorDashStyle[] = "editor.dashStyle";
const char kEditorFillStyle[] = "editor.fillStyle";
const char kEditorIsPressure[] = "editor.ispressure";
const char kEditorLineWidth[] = "editor.lineWidth";
// Adjacent literals, joined by the compiler into one style-sheet string.
const char kEditorAreaStyle[] = "border:1px solid #999999;"
                                "                                          "
                                "background-color: rgb(58, 64, 72);";
const char kEditorTextEditImage[] = ":/homework/homework/editor/textEditImage";

// Header texts (number, teacher id, teacher name, answer count) with widths that initTableHeader
// passes to setColumnWidth, so they are pixels.
const TableHeaderItem kOnlineTeacherColumns[4] = {
    {QStringLiteral("编号"), 50},
    {QStringLiteral("教师id"), 50},
    {QStringLiteral("教师名称"), 100},
    {QStringLiteral("答疑量"), 50},
};

// Entry 0 is empty, and the nine user-facing reasons in Chinese sit at indexes 1 to 9.
const QStringList kRejectReasons = {
    QString(),
    QStringLiteral("题目拍摄要完整，文字、附图全得有哦~拍摄完整些再来重新提问吧~"),
    QStringLiteral("老师尽力放大看了，还是模糊看不清呢~拍摄清晰些再来重新提问吧~"),
    QStringLiteral("题目的准确性特别重要，手抄一不小心抄错了，可咋整嘞，所以一定要印刷体原题哦~"),
    QStringLiteral("这个题目超出考试大纲范围啦~聪明的你已经跑在前列咯，将宝贵的答疑机会留给基础不太好的同学吧~"),
    QStringLiteral("学科不匹配哦~题目要从对应学科入口提交，专业的老师才能专业解答呀~"),
    QStringLiteral("老师猜得出银河的边际，却猜不到你要问哪道题。一张图一道题哦~或者提交的时候留言告诉我题号呀~"),
    QStringLiteral("这个问题自己翻翻字典就可以找到答案哦，自己查的印象更深刻~"),
    QStringLiteral("这个题目只要言之有理即可哦~"),
    QStringLiteral("作文题目不在我们的答疑范围内哦~"),
};
