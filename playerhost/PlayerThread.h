#ifndef PLAYERTHREAD_H
#define PLAYERTHREAD_H

#include <QThread>

// Runs the player library's init_player with the host's whole command line.
class PlayerThread : public QThread
{
    Q_OBJECT
public:
    using InitPlayer = int (*)(int argc, char **argv);

    PlayerThread(InitPlayer initPlayer, int argc, char **argv, QObject *parent = nullptr);

signals:
    // init_player returned: 0 after the end of the media, negative after an error
    void playerEnded(int result);

protected:
    void run() override;

private:
    InitPlayer m_initPlayer;
    int m_argc;
    char **m_argv;
};

#endif // PLAYERTHREAD_H
