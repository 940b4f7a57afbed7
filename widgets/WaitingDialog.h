#ifndef WAITINGDIALOG_H
#define WAITINGDIALOG_H

#include "FocusKeeper.h"

#include <QDialog>
#include <QTimer>

namespace Ui {
class WaitingDialog;
}

// The one shared modal tip window: a text on a dark background picture,
// optionally with a spinner, hidden after a time or by a click. When it
// hides, the keyboard goes back to where it was when it showed.
class WaitingDialog : public QDialog
{
    Q_OBJECT

public:
    static WaitingDialog *instance();

    // Shows the tip and hides it after msec milliseconds. A later tip
    // restarts the time, so an earlier tip never hides a later one early.
    void showTip(const QString &text, bool showIcon, int msec);
    // Shows the text until hideDialog() or a click; an earlier tip's time
    // no longer applies.
    void showWaiting(const QString &text, bool showIcon);

    QString text() const;
    int frameIndex() const { return m_frameIndex; }

public slots:
    void hideDialog();
    void onTimeout();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    explicit WaitingDialog(QWidget *parent = nullptr);
    ~WaitingDialog() override;
    void showFrame();

    Ui::WaitingDialog *ui;
    QTimer m_frameTimer;
    QTimer m_tipTimer;
    int m_frameIndex = 1;
    // Where the keyboard goes back to when the tip hides.
    FocusKeeper m_focus;
};

#endif // WAITINGDIALOG_H
