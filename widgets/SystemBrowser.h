#ifndef SYSTEMBROWSER_H
#define SYSTEMBROWSER_H

#include <QUrl>

// Opens a web address in the desktop's browser. Where the desktop has none
// to open it with, the teacher is told so, with the address to open by hand
// (a box shown once the caller has returned).
class SystemBrowser
{
public:
    // Whether the desktop took the address.
    static bool open(const QUrl &url);
};

#endif // SYSTEMBROWSER_H
