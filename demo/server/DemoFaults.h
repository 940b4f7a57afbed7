#pragma once

#include <QHash>
#include <QString>

#include <condition_variable>
#include <mutex>

// Answers that go wrong on purpose, by path, for trying the program against
// a school in trouble. Set with GET /__demo/fault?path=P&mode=M, where M is
//   stall  the request is taken but not answered until the fault is cleared
//          (then it is answered as usual), at most kLongestStallSeconds;
//   cut    the answer announces its whole length and stops half-way;
//   error  the answer is HTTP 503 with the envelope "服务器维护中";
// and an empty mode clears the path's fault. A fault lasts until cleared.
class DemoFaults
{
public:
    static constexpr int kLongestStallSeconds = 120;

    void set(const QString &path, const QString &mode);
    QString mode(const QString &path) const;
    // Waits while the path is stalled (returns at once otherwise).
    void waitWhileStalled(const QString &path);

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    QHash<QString, QString> m_modes;
};
