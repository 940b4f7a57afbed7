/*
 * Builds the demo school for the waiting-list benchmark and the reply bodies handed to the column.
 * makeData prepares a school folder with no waiting question and a large set of picture names.
 * waitingList then makes the JSON body of a waiting-list reply whose picture URLs come from a
 * pattern, so the column's list is made here rather than by the school.
 */
#pragma once

// The demo school's data of the waiting-list benchmark (bench_questionlist)
// and the waiting-list replies it hands to the column.

#include "BenchPictures.h"
#include "ShellFormsApp.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace benchlist {

// The demo school's data with no waiting question, and the pictures.
inline bool makeData(const QString &dir)
{
    if (!copyDemoData(dir, {}))
        return false;
    // Truncating and rewriting questions.json leaves the school with no questions or messages, so
    // the only waiting questions are the ones waitingList puts in a body.
    QFile questions(dir + QStringLiteral("/questions.json"));
    if (!questions.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    questions.write("{\"questions\": [], \"messages\": []}\n");
    questions.close();
    const QString media = dir + QStringLiteral("/media/");
    // Each set is one JPEG encoded once and then reached under count names, so 1000 distinct
    // picture URLs cost only one encoding and one file's disk space.
    const struct
    {
        const char *base;
        const char *prefix;
        int count;
        int width;
        int height;
        bool photo;
    } sets[] = {{"upload.jpg", "p", 1000, 1280, 960, false}, {"camera.jpg", "photo", 100, 4032, 3024, true}};
    for (const auto &set : sets) {
        const QByteArray bytes = bench::jpeg(set.width, set.height, set.photo);
        QFile file(media + QLatin1String(set.base));
        // A short write counts as failure, the same as a file that will not open.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return false;
        std::printf("picture %s: %dx%d, %.0f KB, served under %d names\n", set.base, set.width, set.height,
                    bytes.size() / 1024.0, set.count);
        for (int i = 0; i < set.count; ++i) {
            // The links are named prefix plus index, for example p0.jpg to p999.jpg for
            // upload.jpg. QFile::link fails when the name already exists, which makes makeData
            // return false.
            if (!QFile::link(media + QLatin1String(set.base), media + QStringLiteral("%1%2.jpg").arg(QLatin1String(set.prefix)).arg(i)))
                return false;
        }
    }
    return true;
}

// A waiting-list reply body with n questions of the demo teacher: the first
// in hand, the others claimed.
inline QByteArray waitingList(int n, const QString &pictureUrl, int submitted = 0)
{
    // Question 0 goes into replyQuestionList with status 2; every other question goes into
    // continueAskQuestionList with status 6. For n = 4, that gives one in hand and three claimed.
    QJsonArray reply;
    QJsonArray claimed;
    for (int i = 0; i < n; ++i) {
        // Each question is 60 s later than the one before. Its formatted minute is i % 60,
        // zero-padded, so i = 65 shows "08:05".
        const qint64 time = 1765500000 + i * 60;
        // pictureUrl needs a %1 for the index. Every third question (i = 0, 3, 6 and so on) also
        // gets that URL as recommend_answer; the rest get an empty string.
        QJsonObject q{
            {QStringLiteral("id"), 60000 + i},
            {QStringLiteral("stu_id"), 300000 + i},
            {QStringLiteral("nick_name"), QStringLiteral("学生%1").arg(i)},
            {QStringLiteral("grade_id"), 10},
            {QStringLiteral("grade_name"), QStringLiteral("高一")},
            {QStringLiteral("subject_id"), 2},
            {QStringLiteral("subject_name"), QStringLiteral("数学")},
            {QStringLiteral("xueba_answer"), QString()},
            {QStringLiteral("recommend_answer"), i % 3 == 0 ? pictureUrl.arg(i) : QString()},
            {QStringLiteral("is_show_xueba"), 1},
            {QStringLiteral("status"), i == 0 ? 2 : 6},
            {QStringLiteral("reject_reason"), QString()},
            {QStringLiteral("pic_url"), pictureUrl.arg(i)},
            {QStringLiteral("head_img_url"), QString()},
            {QStringLiteral("create_time"), QString::number(time)},
            {QStringLiteral("ctime_format"), QStringLiteral("2025-12-12 08:%1").arg(i % 60, 2, 10, QLatin1Char('0'))},
            {QStringLiteral("modify_time"), QString::number(time)},
            {QStringLiteral("mtime_format"), QStringLiteral("2025-12-12 08:%1").arg(i % 60, 2, 10, QLatin1Char('0'))},
            {QStringLiteral("last_talk_type"), 1},
            {QStringLiteral("last_msg_status"), 1},
            {QStringLiteral("last_increase_id"), 3},
            {QStringLiteral("last_stu_msg_content"), QStringLiteral("这一步为什么要移项呀？")},
            {QStringLiteral("hard_level"), 0},
            {QStringLiteral("complex_level"), 0},
            {QStringLiteral("text_remark"), QString()},
            {QStringLiteral("weight"), 5},
            {QStringLiteral("is_ref"), 0},
            {QStringLiteral("is_mark"), 0},
            {QStringLiteral("mark_num"), 0},
            {QStringLiteral("type"), 1},
        };
        (i == 0 ? reply : claimed).append(q);
    }
    // The only nonzero count is theNumberOfQuestion, n + submitted. For n = 50 and submitted = 3
    // it reads 53, while the lists hold 50 questions.
    const QJsonObject data{
        {QStringLiteral("replyQuestionList"), reply},
        {QStringLiteral("continueAskQuestionList"), claimed},
        {QStringLiteral("delayQuestionList"), QJsonArray()},
        {QStringLiteral("theNumberOfNotAdoptQuestion"), 0},
        {QStringLiteral("theNumberOfOldQuestion"), 0},
        {QStringLiteral("theNumberOfQuestion"), n + submitted},
        {QStringLiteral("theNumberOfDailyFinishQuestion"), 0},
        {QStringLiteral("theNumberOfFinishQuestionByTeacher"), 0},
        {QStringLiteral("theNumberOfRejectQuestion"), 0},
        {QStringLiteral("theNumberOfDelayQuestion"), 0},
    };
    // The envelope has status true and an empty msg around data. It is written compact, as deliver
    // passes it to parseReply.
    return QJsonDocument(QJsonObject{{QStringLiteral("status"), true},
                                     {QStringLiteral("msg"), QString()},
                                     {QStringLiteral("data"), data}})
        .toJson(QJsonDocument::Compact);
}

} // namespace benchlist
