#include "AVCodecThread.h"

#include "AVEncoder.h"

AVCodecThread::AVCodecThread(AVEncoder *encoder)
    : m_encoder(encoder)
{
    setObjectName(QStringLiteral("AVCodecThread"));
    m_encoder->addRef();
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

AVCodecThread::~AVCodecThread()
{
    m_encoder->release();
}

void AVCodecThread::run()
{
    m_encoder->run();
}
