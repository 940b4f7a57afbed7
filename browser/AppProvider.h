#pragma once

#include "EngineResource.h"

#include <QMap>
#include <QObject>
#include <QReadWriteLock>

// The native routes: addresses on the API host that end in native code. A
// registered address answers 204 "No Content" once its delegate handled it.
class AppProvider : public QObject, public EngineResourceProvider
{
    Q_OBJECT

public:
    class Delegate
    {
    public:
        virtual ~Delegate() = default;
        // Called on a server thread with the address as the page asked for it;
        // emit a signal and set handled, touch no widget.
        virtual void OnRequest(QString url, bool &handled) { Q_UNUSED(url) handled = false; }
    };

    explicit AppProvider(QObject *parent = nullptr);

    void addDelegate(const QString &url, Delegate *delegate);
    Delegate *findDelegate(const QString &url) const;
    void removeDelegate(const QString &url);

    bool onRequest(const EngineResourceRequest &request, EngineResourceResponse *response) override;

private:
    mutable QReadWriteLock m_lock;
    QMap<QString, Delegate *> m_delegates;
};
