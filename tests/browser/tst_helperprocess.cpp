/*
 * Checks how the helper program's command line picks its process kind and application object. Each
 * row of the data table goes through processType and kindOf, and createApp then builds the
 * application, whose class is checked with dynamic_cast. Each application is then given the
 * arguments without the program name, to see which one changes them. A separate test starts the
 * built helper with no arguments and expects it to exit at once.
 */
#include "BrowserApp.h"
#include "HelperProcess.h"
#include "OtherApp.h"
#include "RenderApp.h"

#include <QProcess>
#include <QtTest>

class TestHelperProcess : public QObject
{
    Q_OBJECT

private slots:
    void kindFromTypeSwitch_data();
    void kindFromTypeSwitch();
    void startedByHandEndsAtOnce();
};

void TestHelperProcess::kindFromTypeSwitch_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("type");
    const QString program = "pavik_helper";
    QTest::newRow("no arguments") << QStringList{program} << int(HelperProcess::Browser) << QString();
    QTest::newRow("other switches") << QStringList{program, "--lang=zh-CN", "--typeface=x"}
                                    << int(HelperProcess::Browser) << QString();
    QTest::newRow("renderer") << QStringList{program, "--type=renderer", "--lang=zh-CN"}
                              << int(HelperProcess::Renderer) << "renderer";
    QTest::newRow("single dash") << QStringList{program, "-type=renderer"} << int(HelperProcess::Renderer)
                                 << "renderer";
    QTest::newRow("zygote") << QStringList{program, "--type=zygote"} << int(HelperProcess::Other) << "zygote";
    QTest::newRow("gpu") << QStringList{program, "--type=gpu-process"} << int(HelperProcess::Other)
                         << "gpu-process";
    QTest::newRow("utility") << QStringList{program, "--type=utility", "--utility-sub-type=network.mojom"}
                             << int(HelperProcess::Other) << "utility";
    // Letter case counts: "Renderer" is not the renderer type, so the kind is Other, while
    // processType still returns the value as written.
    QTest::newRow("other letter case") << QStringList{program, "--type=Renderer"} << int(HelperProcess::Other)
                                       << "Renderer";
    // When the switch is given twice, the last value decides both the type and the kind.
    QTest::newRow("given twice") << QStringList{program, "--type=renderer", "--type=gpu-process"}
                                 << int(HelperProcess::Other) << "gpu-process";
    // An empty value differs from no switch: the type is empty but not null, and the kind is Other
    // rather than Browser.
    QTest::newRow("empty value") << QStringList{program, "--type="} << int(HelperProcess::Other) << "";
    // A switch after "--" is not read as a switch, so this row is still the browser.
    QTest::newRow("after the end of switches") << QStringList{program, "--", "--type=renderer"}
                                               << int(HelperProcess::Browser) << QString();
}

void TestHelperProcess::kindFromTypeSwitch()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, kind);
    QFETCH(QString, type);
    QCOMPARE(HelperProcess::processType(arguments), type);
    // QCOMPARE treats a null and an empty QString as equal, so null-ness is compared on its own
    // here.
    QCOMPARE(HelperProcess::processType(arguments).isNull(), type.isNull());
    QCOMPARE(int(HelperProcess::kindOf(arguments)), kind);

    const std::unique_ptr<EngineProcessApp> app = HelperProcess::createApp(HelperProcess::kindOf(arguments));
    switch (kind) {
    case HelperProcess::Browser:
        QVERIFY(dynamic_cast<BrowserApp *>(app.get()));
        break;
    case HelperProcess::Renderer:
        QVERIFY(dynamic_cast<RenderApp *>(app.get()));
        break;
    default:
        QVERIFY(dynamic_cast<OtherApp *>(app.get()));
    }
    // Only the browser's application changes the command line.
    QStringList line = arguments.mid(1);
    app->onBeforeCommandLineProcessing(type, line);
    // The browser's switches are expected appended after the original arguments, in that order.
    QCOMPARE(line, kind == HelperProcess::Browser ? arguments.mid(1) + BrowserApp::switches() : arguments.mid(1));
}

void TestHelperProcess::startedByHandEndsAtOnce()
{
    // Not a child process of the engine: the program ends with -1 and starts
    // nothing.
    QProcess helper;
    helper.start(QStringLiteral(KIV_APP_DIR "/pavik_helper"), QStringList());
    QVERIFY(helper.waitForFinished(30000));
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    // Exit codes are reported as 8-bit values, so -1 shows up here as 255.
    QCOMPARE(helper.exitCode(), 255);
}

QTEST_GUILESS_MAIN(TestHelperProcess)
#include "tst_helperprocess.moc"
