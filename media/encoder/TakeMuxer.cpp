/*
 * Loads the muxer module on demand, resolves its two entry points, and forwards muxer creation and
 * error-text lookups to it. Loading runs under a mutex, while the resolved pointers are atomics
 * read without it, so errorText works from any thread once a load has succeeded. A failed load
 * stores nothing, so the next create() tries again.
 */
#include "TakeMuxer.h"

#include "KvLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

#include <atomic>
#include <mutex>

const char *const TakeMuxer::ModuleFileName = "libkivmuxer.so";
const char *const TakeMuxer::ModuleDirVariable = "KIV_MUXER_DIR";
const char *const TakeMuxer::CreateEntry = "kivCreateTakeMuxer";
const char *const TakeMuxer::ErrorTextEntry = "kivTakeMuxerErrorText";

namespace {

// The module's entry points once it is loaded. Loading is serialised; the
// entry points are read without the lock.
std::mutex loadMutex;
std::atomic<TakeMuxer::CreateFunction> createEntry { nullptr };
std::atomic<TakeMuxer::ErrorTextFunction> errorTextEntry { nullptr };

QString moduleFolder()
{
    // A non-empty variable overrides the program's folder; it is read at each load attempt.
    const QByteArray forTests = qgetenv(TakeMuxer::ModuleDirVariable);
    if (!forTests.isEmpty())
        return QString::fromLocal8Bit(forTests);
    return QCoreApplication::applicationDirPath();
}

TakeMuxer::CreateFunction loadModule()
{
    std::lock_guard<std::mutex> lock(loadMutex);
    // Checked again under the lock, because another thread may have loaded the module while this
    // one waited.
    if (TakeMuxer::CreateFunction create = createEntry.load())
        return create;
    // Never unloaded: FFmpeg and its codecs stay for the program's life,
    // as they did when the program was linked with them.
    QLibrary library(QDir(moduleFolder()).filePath(QString::fromLatin1(TakeMuxer::ModuleFileName)));
    if (!library.load()) {
        KV_ERROR("encoder: the muxer module could not be loaded: %s", qUtf8Printable(library.errorString()));
        return nullptr;
    }
    auto create = reinterpret_cast<TakeMuxer::CreateFunction>(library.resolve(TakeMuxer::CreateEntry));
    auto errorText = reinterpret_cast<TakeMuxer::ErrorTextFunction>(library.resolve(TakeMuxer::ErrorTextEntry));
    // Both entry points are required; with either missing nothing is stored and the load is tried
    // again later.
    if (!create || !errorText) {
        KV_ERROR("encoder: the muxer module %s lacks its entry points: %s", qUtf8Printable(library.fileName()),
                 qUtf8Printable(library.errorString()));
        return nullptr;
    }
    // Stored before createEntry, so whoever sees a create entry also sees the error-text entry.
    errorTextEntry.store(errorText);
    createEntry.store(create);
    KV_TRACE("encoder: muxer module loaded from %s", qUtf8Printable(library.fileName()));
    return create;
}

} // namespace

std::unique_ptr<TakeMuxer> TakeMuxer::create(const Setup &setup)
{
    const CreateFunction create = loadModule();
    // An empty pointer when the module is unavailable; callers must check.
    return std::unique_ptr<TakeMuxer>(create ? create(&setup) : nullptr);
}

QString TakeMuxer::errorText(int code)
{
    const ErrorTextFunction errorText = errorTextEntry.load();
    // Without a loaded module, only the number is given.
    if (!errorText)
        return QStringLiteral("error %1").arg(code);
    // Zeroed so that an entry writing nothing yields an empty text; the size bounds what the
    // module writes.
    char text[128] = {0};
    errorText(code, text, int(sizeof text));
    return QString::fromLocal8Bit(text);
}
