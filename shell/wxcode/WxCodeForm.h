#ifndef WXCODEFORM_H
#define WXCODEFORM_H

#include "CefJSQueryHandler.h"

#include <QPointer>
#include <QWidget>

namespace Ui {
class WxCodeForm;
}

// The small popup of the user card that shows the teacher's messenger QR
// code. The messenger page reports through two page messages that a new
// code is on its way and where its picture is; a double click copies the
// picture, and the retry button asks the messenger page for a new code.
class WxCodeForm : public QWidget, public CefJSQueryHandler::JSQueryDelegate
{
    Q_OBJECT
public:
    static const int MessengerMenuId = 20001;
    static const int ToastMsec = 1800;

    explicit WxCodeForm(QWidget *parent = nullptr);
    ~WxCodeForm() override;

    // Shows or hides the failure text with the retry button.
    void setRetryVisible(bool visible);
    bool retryVisible() const;
    // Underlines the retry button while the keyboard is on the card's label,
    // whose Enter presses it: the popup itself never takes the keyboard.
    void setRetryMarked(bool marked);

    // CefJSQueryHandler::JSQueryDelegate: "show_matrix_wxcode_msg" and
    // "load_matrix_wxcode_image"; the callback is never answered.
    bool onQuery(EngineBrowser *browser, qint64 queryId, const QString &name, const QJsonObject &data,
                 const EngineQueryCallbackPtr &callback) override;
    void onQueryCanceled(qint64 queryId) override;

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void leaveWxCode();
    void runJS(int menuId, QString js, bool activate = false);

public slots:
    void onLoadImageFinished(bool ok);
    void on_btnRetry_clicked();

protected:
    void leaveEvent(QEvent *event) override;

private:
    void showFallback();

    Ui::WxCodeForm *ui;
    QPointer<CefJSQueryHandler> m_dispatcher;
};

#endif // WXCODEFORM_H
