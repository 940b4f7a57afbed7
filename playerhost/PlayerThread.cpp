/*
 * Runs init_player on its own thread and emits the result when it returns.
 */
#include "PlayerThread.h"

PlayerThread::PlayerThread(InitPlayer initPlayer, int argc, char **argv, QObject *parent)
    : QThread(parent)
    , m_initPlayer(initPlayer)
    , m_argc(argc)
    , m_argv(argv)
{
}

void PlayerThread::run()
{
    emit playerEnded(m_initPlayer(m_argc, m_argv));
}
