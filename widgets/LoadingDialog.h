#ifndef LOADINGDIALOG_H
#define LOADINGDIALOG_H

#include "FocusKeeper.h"

#include <QDialog>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

namespace Ui {
class LoadingDialog;
}

// The one shared 64 x 64 spinner shown while a request is under way.
class LoadingDialog : public QDialog
{
    Q_OBJECT

public:
    // The spinner shows over the anchor's window (centred on the screen
    // without one); it never becomes the anchor's child. While it shows, the
    // program's other windows take no mouse input (as behind a modal
    // window), but it never takes the keyboard: keys typed while it shows
    // and right after it reach the widget that had it, and when it hides the
    // keyboard is where it was when it showed.
    static void showLoading(int intervalMs = 500, QWidget *anchor = nullptr);
    static void hideLoading();
    // The shared spinner, or null before the first showLoading.
    static LoadingDialog *existing();

    int frameIndex() const { return m_frameIndex; }
    int frameCount() const { return m_frames.size(); }
    bool isSpinning() const { return m_frameTimer.isActive(); }
    // Whether it has stepped aside for a modal window (a question asked
    // while the request runs), to come back when that window goes.
    bool isStandingAside() const { return !m_asideFor.isNull(); }

public slots:
    void timeout();

private slots:
    void onAnchorDestroyed();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit LoadingDialog(QWidget *parent = nullptr);
    ~LoadingDialog() override;

    Ui::LoadingDialog *ui;
    QTimer m_frameTimer;
    int m_frameIndex = 0;
    QList<QPixmap> m_frames;
    FocusKeeper m_focus;
    QPointer<QWidget> m_anchor;
    QPointer<QWidget> m_asideFor;
    static QPointer<LoadingDialog> s_instance;
};

#endif // LOADINGDIALOG_H
