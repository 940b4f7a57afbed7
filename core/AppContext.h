#pragma once

#include "UserInfo.h"

#include <QString>

class KivAppInfo;
class KivFileDownloader;

// What the lower layers (core, widgets, browser, media) may ask of the
// running program: the signed-in teacher (whose record comes with this
// header), the program's identity, its directory, its shared file
// downloader, and to show the teacher a service's failure (the services
// report, the program decides how it is shown). The program's application object registers itself at start;
// until then, and in a host without it (a test), instance() is null and
// callers do as they would without a program.
class AppContext
{
public:
    // The registered context, or null.
    static AppContext *instance();
    // Registers the running program's context; null withdraws it.
    static void setInstance(AppContext *context);

    // The primary screen's logical dots per inch against 96; 1.0 without a
    // screen. A property of the screen, the same with or without a context.
    static double screenScale();

    // The signed-in teacher; null before sign-in.
    virtual UserInfo *userInfo() const = 0;
    // The program's name, version and installation; null before start-up.
    virtual KivAppInfo *appInfo() const = 0;
    // The application directory, ending in '/'.
    virtual QString appDir() const = 0;
    // The program's shared downloader of pictures and files.
    virtual KivFileDownloader *fileDownloader() const = 0;
    // Shows the teacher a failure a service cannot mend by itself (a folder
    // of the program that cannot be made), with one button; returns once
    // the teacher has closed it. Called on the main thread.
    virtual void showFailureNotice(const QString &title, const QString &text) = 0;

protected:
    AppContext() = default;
    virtual ~AppContext();

private:
    AppContext(const AppContext &) = delete;
    AppContext &operator=(const AppContext &) = delete;
};
