#include "SystemBrowser.h"

#include "StyledMessageBox.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QTimer>

bool SystemBrowser::open(const QUrl &url)
{
    if (QDesktopServices::openUrl(url))
        return true;
    const QString address = url.toString();
    // Told after the click (or the page's call) that asked has returned.
    QTimer::singleShot(0, QCoreApplication::instance(), [address] {
        StyledMessageBox::showMessage(QStringLiteral("提示"),
                                      QStringLiteral("无法打开系统浏览器，请手动打开以下地址：\n%1").arg(address), 2,
                                      QStringLiteral("确定"), QString());
    });
    return false;
}
