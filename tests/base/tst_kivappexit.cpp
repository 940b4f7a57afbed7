// The application ends cleanly with windows still shown: modal dialogs over
// a window that has the keyboard, as when the teacher quits while a tip or a
// question is up.

#include "KivApp.h"

#include <QDialog>
#include <QLineEdit>
#include <QProcess>
#include <QTimer>
#include <QtTest>

static const char kChild[] = "--shown-windows-at-exit";

// Shows windows, gives one the keyboard, then opens modal dialogs and ends
// before they take the focus.
static int runChild(int argc, char **argv)
{
    KivApp app(argc, argv, QStringLiteral("pavik"));
    QList<QLineEdit *> edits;
    for (int i = 0; i < 6; ++i) {
        edits << new QLineEdit;
        edits.last()->show();
    }
    QTimer::singleShot(300, [edits] {
        edits.first()->activateWindow();
        edits.first()->setFocus();
    });
    QTimer::singleShot(800, [] {
        for (int i = 0; i < 6; ++i) {
            auto *dialog = new QDialog;
            dialog->setModal(true);
            dialog->show();
        }
        QApplication::quit();
    });
    return app.exec();
}

class TestKivAppExit : public QObject
{
    Q_OBJECT

private slots:
    // Qt tears the windows down in an order of its own, so one run may end
    // well by chance: several runs are made.
    void endsWithModalWindowsShown()
    {
        for (int run = 0; run < 8; ++run) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kChild)});
            QVERIFY(child.waitForFinished(60000));
            QCOMPARE(child.exitStatus(), QProcess::NormalExit);
            QCOMPARE(child.exitCode(), 0);
        }
    }
};

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], kChild) == 0)
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestKivAppExit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kivappexit.moc"
