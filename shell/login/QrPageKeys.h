#ifndef QRPAGEKEYS_H
#define QRPAGEKEYS_H

#include <QObject>
#include <QPointer>

class QAbstractButton;
class QStackedWidget;
class QWidget;

// The keyboard on the sign-in dialog's QR page: Escape goes back to the
// password page (the dialog stays: Escape keeps things as they are), Enter
// on 刷新 gets a new code as Space and a click do. The code's view and 刷新
// are named for a screen reader.
class QrPageKeys : public QObject
{
    Q_OBJECT
public:
    // dialog: the sign-in dialog; page: its QR page in pages; back: the
    // button that shows the password page; code: the view of the code;
    // refresh: 刷新
    QrPageKeys(QWidget *dialog, QStackedWidget *pages, QWidget *page, QAbstractButton *back, QWidget *code,
               QAbstractButton *refresh);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void goBack();
    // The code's widgets in the Tab chain right before 刷新.
    void placeCode();

    QWidget *m_dialog;
    QPointer<QStackedWidget> m_pages;
    QPointer<QWidget> m_page;
    QPointer<QAbstractButton> m_back;
    QPointer<QWidget> m_code;
    QPointer<QAbstractButton> m_refresh;
};

#endif // QRPAGEKEYS_H
