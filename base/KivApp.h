#pragma once

#include <QApplication>
#include <QString>

class KivAppInfo;
class KivConfig;
class KivLog;
class QLockFile;

// The base library's application: directories, settings, single-instance
// lock, installation id, monthly base log, and why start-up failed.
class KivApp : public QApplication
{
    Q_OBJECT
public:
    enum InitError {
        NoError = 0,
        DirectoryError = -1,
        AlreadyRunning = -3,
        ConfigError = -5,
    };

    KivApp(int &argc, char **argv, const QString &name);
    ~KivApp() override;

    // The running KivApp, or null when the application object is not one.
    static KivApp *instance();

    virtual QString tempDir() const;     // application directory + "/temp/"
    virtual QString userDataDir() const; // home + "/" + name, no trailing slash
    virtual QString appDir() const;      // application directory + "/"
    virtual QString errorString() const;
    static QString errorText(int code);

    int init(KivAppInfo *info);
    int errorCode() const { return m_errorCode; }

    KivConfig *config() const { return m_config; }
    KivLog *log() const { return m_log; }
    QString name() const { return m_name; }

protected:
    QLockFile *lockFile() const { return m_lockFile; }

private:
    int fail(int code);

    QLockFile *m_lockFile = nullptr;
    int m_errorCode = 0;
    KivConfig *m_config = nullptr;
    KivLog *m_log = nullptr;
    QString m_name;
};
