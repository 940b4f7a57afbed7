#ifndef PULSEAUDIOFIXTURE_H
#define PULSEAUDIOFIXTURE_H

// A real microphone and speaker for tests: a PulseAudio daemon of the test's
// own, in the test's XDG_RUNTIME_DIR (kiv_add_test gives every test its own;
// a temporary one is made when none is set).
//
//   PulseAudioFixture pulse;
//   QVERIFY2(pulse.start(), qPrintable(pulse.errorString()));
//   ... QAudioInput on the default device records a 440 Hz tone ...
//   pulse.unplugMicrophone();   // the tone stops, the microphone is gone
//   pulse.plugMicrophone();     // back, tone again
//   pulse.stop();               // or let the destructor do it
//
// Start the fixture before the first use of Qt Multimedia in the process: Qt
// connects to the sound server once.
//
// The daemon has two null sinks: "speaker", the default output, which
// swallows sound, and "micsink", whose monitor "micsink.monitor" is the
// default input and into which sox plays a 440 Hz sine (half full scale,
// 44.1 kHz, stereo, 16 bit) at real time. Every sink's monitor is an input:
// with the microphone out, the default input falls back to the speaker's
// (silent) monitor, as on a desktop; with the speaker out as well there is
// no input device at all.
//
// Every process the fixture starts (the daemon, sox, pacat, parec, pactl)
// is its child and dies with the thread that started it, even when the test
// is killed outright and no destructor runs: nothing is left holding the
// test's output open (ctest would wait for it up to the time limit). Start
// and use the fixture on one thread that lives as long as the fixture.
//
// Needs Debian's pulseaudio, pulseaudio-utils and sox (scripts/setup).

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopedPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

class PulseAudioFixture
{
public:
    static constexpr int ToneHz = 440;
    static constexpr const char *MicrophoneSink = "micsink";
    static constexpr const char *SpeakerSink = "speaker";

    PulseAudioFixture() = default;
    ~PulseAudioFixture() { stop(); }
    PulseAudioFixture(const PulseAudioFixture &) = delete;
    PulseAudioFixture &operator=(const PulseAudioFixture &) = delete;

    // A process that is killed when the thread that started it ends, the
    // test's main thread killed with the whole test included.
    class ChildProcess : public QProcess
    {
    protected:
        void setupChildProcess() override
        {
            // in the child, between fork and exec: only async-signal-safe calls
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // the parent died before the line above: the signal never comes
            if (::getppid() != m_parent)
                ::_exit(127);
        }

    private:
        const pid_t m_parent = ::getpid();
    };

    // Starts the daemon (ending one left over in the same runtime folder),
    // plugs in the speaker and the microphone and waits until the tone plays.
    bool start()
    {
        if (m_running)
            return true;
        prepareEnvironment();
        if (run("pulseaudio", {"--check"}))
            run("pulseaudio", {"--kill"});
        // in the foreground, as the fixture's child: a daemon (-D) would
        // leave the test's process tree and outlive it
        m_daemon.reset(new ChildProcess);
        m_daemon->setProcessChannelMode(QProcess::MergedChannels);
        m_daemon->setStandardOutputFile(daemonLog());
        m_daemon->start("pulseaudio", {"-n", "--daemonize=no", "--exit-idle-time=-1",
                                       "--load=module-native-protocol-unix"});
        if (!m_daemon->waitForStarted(10000))
            return fail("pulseaudio did not start: " + m_daemon->errorString());
        m_running = true;
        if (!waitFor([this] { return m_daemon->state() == QProcess::Running && run("pactl", {"info"}); }))
            return fail("pulseaudio does not answer: " + readDaemonLog());
        return plugSpeaker() && plugMicrophone();
    }

    // Stops the tone and the daemon.
    void stop()
    {
        stopSpeakerCapture();
        stopTone();
        if (!m_running)
            return;
        end(m_daemon.data());
        m_daemon.reset();
        m_running = false;
        m_micModule = m_speakerModule = -1;
    }

    // The microphone is pulled out: the tone stops and its sink is unloaded.
    bool unplugMicrophone()
    {
        stopTone();
        return unload(m_micModule);
    }

    // The microphone is plugged (back) in as the default input and the tone
    // plays into it; returns once the tone is flowing.
    bool plugMicrophone()
    {
        if (m_micModule < 0 && !load(MicrophoneSink, m_micModule))
            return false;
        if (!run("pactl", {"set-default-source", QString(MicrophoneSink) + ".monitor"}))
            return fail("default source not set: " + m_output);
        return startTone();
    }

    bool unplugSpeaker() { return unload(m_speakerModule); }

    // Records what reaches the speaker (from its monitor) into path as raw
    // 16-bit little-endian stereo at 44.1 kHz, until stopSpeakerCapture();
    // returns once the recording runs.
    bool startSpeakerCapture(const QString &path)
    {
        stopSpeakerCapture();
        m_capture.reset(new ChildProcess);
        m_capture->setStandardOutputFile(path);
        m_capture->start("parec", {QStringLiteral("--device=%1.monitor").arg(SpeakerSink), "--format=s16le",
                                   "--rate=44100", "--channels=2", "--latency-msec=10", "--client-name=capture"});
        if (!m_capture->waitForStarted(10000))
            return fail("parec did not start");
        const bool recording = waitFor([this] {
            return run("pactl", {"list", "short", "source-outputs"}) && !m_output.isEmpty();
        });
        return recording || fail("the speaker's monitor is not recorded");
    }

    void stopSpeakerCapture()
    {
        end(m_capture.data());
        m_capture.reset();
    }

    // The length in seconds of the sound in a recording of
    // startSpeakerCapture(): the 10 ms stretches holding a sample louder than
    // threshold (of 32767), so that a gap the sound server leaves on a busy
    // machine is not counted as sound; 0 when there is none.
    static double soundSeconds(const QByteArray &pcm, int threshold = 1000)
    {
        const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
        const qint64 frames = pcm.size() / 4;
        const qint64 stretch = 441;
        qint64 loud = 0;
        for (qint64 start = 0; start < frames; start += stretch) {
            const qint64 end = qMin(frames, start + stretch);
            for (qint64 i = start; i < end; ++i) {
                if (qAbs(int(samples[2 * i])) > threshold || qAbs(int(samples[2 * i + 1])) > threshold) {
                    loud += end - start;
                    break;
                }
            }
        }
        return double(loud) / 44100;
    }

    bool plugSpeaker()
    {
        if (m_speakerModule < 0 && !load(SpeakerSink, m_speakerModule))
            return false;
        if (!run("pactl", {"set-default-sink", SpeakerSink}))
            return fail("default sink not set: " + m_output);
        return true;
    }

    bool isRunning() const { return m_running; }
    QString errorString() const { return m_error; }

private:
    void prepareEnvironment()
    {
        // never a server of the user's session
        qunsetenv("PULSE_SERVER");
        QByteArray dir = qgetenv("XDG_RUNTIME_DIR");
        if (dir.isEmpty() || !QFileInfo(QString::fromLocal8Bit(dir)).isDir()) {
            m_ownRuntime.reset(new QTemporaryDir);
            dir = QFile::encodeName(m_ownRuntime->path());
            qputenv("XDG_RUNTIME_DIR", dir);
        }
        QFile::setPermissions(QString::fromLocal8Bit(dir), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString daemonLog() const
    {
        return QDir(QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"))).filePath("pulseaudio.log");
    }

    QString readDaemonLog() const
    {
        QFile log(daemonLog());
        return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()).trimmed() : QString();
    }

    // asks a process to end, and ends it when it does not
    static void end(QProcess *p)
    {
        if (!p || p->state() == QProcess::NotRunning)
            return;
        p->terminate();
        if (!p->waitForFinished(5000)) {
            p->kill();
            p->waitForFinished(5000);
        }
    }

    bool run(const QString &program, const QStringList &args)
    {
        ChildProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        if (!p.waitForFinished(15000)) {
            p.kill();
            p.waitForFinished();
            m_output = program + " did not finish";
            return false;
        }
        m_output = QString::fromLocal8Bit(p.readAll()).trimmed();
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    template<typename Check>
    static bool waitFor(Check check, int ms = 10000)
    {
        QElapsedTimer t;
        t.start();
        while (!check()) {
            if (t.elapsed() > ms)
                return false;
            QThread::msleep(50);
        }
        return true;
    }

    bool load(const char *sink, int &module)
    {
        if (!run("pactl", {"load-module", "module-null-sink", QStringLiteral("sink_name=%1").arg(sink)}))
            return fail(QStringLiteral("sink %1 not loaded: %2").arg(sink, m_output));
        module = m_output.toInt();
        return true;
    }

    bool unload(int &module)
    {
        if (module < 0)
            return true;
        const bool ok = run("pactl", {"unload-module", QString::number(module)});
        module = -1;
        return ok || fail("module not unloaded: " + m_output);
    }

    bool startTone()
    {
        stopTone();
        m_sox.reset(new ChildProcess);
        m_pacat.reset(new ChildProcess);
        m_sox->setStandardOutputProcess(m_pacat.data());
        m_pacat->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_sox->start("sox", {"-q", "-n", "-r", "44100", "-c", "2", "-b", "16", "-e", "signed", "-t", "raw", "-",
                             "synth", "36000", "sine", QString::number(ToneHz), "vol", "0.5"});
        m_pacat->start("pacat", {QStringLiteral("--device=%1").arg(MicrophoneSink), "--format=s16le",
                                 "--rate=44100", "--channels=2", "--client-name=tone"});
        if (!m_sox->waitForStarted(10000) || !m_pacat->waitForStarted(10000))
            return fail("sox or pacat did not start (pulseaudio-utils and sox installed?)");
        // the tone flows once the player's stream exists
        const bool flowing = waitFor([this] {
            return run("pactl", {"list", "short", "sink-inputs"}) && !m_output.isEmpty();
        });
        return flowing || fail("the tone does not reach the microphone");
    }

    void stopTone()
    {
        for (QProcess *p : {m_pacat.data(), m_sox.data()}) {
            if (p && p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
        m_pacat.reset();
        m_sox.reset();
    }

    bool fail(const QString &text)
    {
        m_error = text;
        return false;
    }

    bool m_running = false;
    int m_micModule = -1;
    int m_speakerModule = -1;
    QString m_output;
    QString m_error;
    QScopedPointer<QProcess> m_daemon;
    QScopedPointer<QProcess> m_sox;
    QScopedPointer<QProcess> m_pacat;
    QScopedPointer<QProcess> m_capture;
    QScopedPointer<QTemporaryDir> m_ownRuntime;
};

#endif // PULSEAUDIOFIXTURE_H
