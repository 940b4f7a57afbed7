#ifndef SOUNDSERVERPAUSE_H
#define SOUNDSERVERPAUSE_H

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <signal.h>
#include <unistd.h>

// The test's own sound server (PulseAudioFixture's daemon, a child of this
// process) paused (SIGSTOP) as a server that does not answer, and going on
// (SIGCONT) when the pause goes or resume() is called.
class SoundServerPause
{
public:
    SoundServerPause()
    {
        const QString me = QString::number(::getpid());
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            // pid (comm) state ppid ...
            const QString line = QString::fromLocal8Bit(stat.readAll());
            const int close = line.lastIndexOf(QLatin1Char(')'));
            const QString comm = line.mid(line.indexOf(QLatin1Char('(')) + 1, close - line.indexOf(QLatin1Char('(')) - 1);
            const QStringList rest = line.mid(close + 2).split(QLatin1Char(' '));
            if (comm == QLatin1String("pulseaudio") && rest.value(1) == me)
                m_pid = entry.toInt();
        }
        if (m_pid > 0)
            ::kill(m_pid, SIGSTOP);
    }
    ~SoundServerPause() { resume(); }
    bool paused() const { return m_pid > 0; }
    void resume()
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGCONT);
        m_pid = 0;
    }

private:
    int m_pid = 0;
};

#endif // SOUNDSERVERPAUSE_H
