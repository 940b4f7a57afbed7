/*
 * Data-driven tests for KivVersion parsing, printing and ordering, and for the helpers hashId,
 * stringToColor, colorToString and readFile. Each _data method builds a table of rows that the
 * matching test method reads with QFETCH, so a new case is one more newRow line with its values in
 * column order. The rows pin down edge cases: missing or malformed version parts, numeric rather
 * than textual order, and colour texts whose numbers wrap modulo 256 or fall outside int.
 */
#include "KivUtils.h"
#include "KivVersion.h"

#include <QTemporaryDir>
#include <QtTest>

class TestKivVersion : public QObject
{
    Q_OBJECT
private slots:
    void parseAndPrint_data();
    void parseAndPrint();
    void compare_data();
    void compare();
    void hashId_data();
    void hashId();
    void colourTexts_data();
    void colourTexts();
    void colourRoundTrip();
    void readFileMissingAndPresent();
};

// Columns are the input text, the expected major, minor, patch and build, and the text toString
// gives back. A missing build reads as -1 and is left out of the printed text, as the three-part,
// empty and negative-build rows show; a part that is not a number, or is empty, reads as 0.
void TestKivVersion::parseAndPrint_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("numbers");
    QTest::addColumn<QString>("printed");
    QTest::newRow("three parts") << "4.4.5" << QList<int>{4, 4, 5, -1} << "4.4.5";
    QTest::newRow("four parts") << "4.4.5.0" << QList<int>{4, 4, 5, 0} << "4.4.5.0";
    QTest::newRow("empty") << "" << QList<int>{0, 0, 0, -1} << "0.0.0";
    QTest::newRow("not a number") << "a.b.c.d" << QList<int>{0, 0, 0, 0} << "0.0.0.0";
    QTest::newRow("empty part") << "4..5.7" << QList<int>{4, 0, 5, 7} << "4.0.5.7";
    QTest::newRow("extra parts ignored") << "1.2.3.4.5" << QList<int>{1, 2, 3, 4} << "1.2.3.4";
    QTest::newRow("negative build") << "4.4.5.-3" << QList<int>{4, 4, 5, -3} << "4.4.5";
    // The trailing newline is dropped before parsing, so the last part still reads as 7.
    QTest::newRow("trailing newline") << "4.4.5.7\n" << QList<int>{4, 4, 5, 7} << "4.4.5.7";
}

void TestKivVersion::parseAndPrint()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, numbers);
    QFETCH(QString, printed);
    const KivVersion v(text);
    // The braces are parenthesised so their commas do not split the QCOMPARE macro's arguments.
    QCOMPARE((QList<int>{v.major(), v.minor(), v.patch(), v.build()}), numbers);
    QCOMPARE(v.toString(), printed);
}

void TestKivVersion::compare_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("less");
    QTest::addColumn<bool>("equal");
    QTest::newRow("numeric not textual") << "4.10.0" << "4.9.9" << false << false;
    QTest::newRow("numeric less") << "4.9.9" << "4.10.0" << true << false;
    QTest::newRow("build decides") << "4.4.5.1" << "4.4.5.7" << true << false;
    // An absent build counts as -1, so 4.4.5 sorts below 4.4.5.0.
    QTest::newRow("absent build below 0") << "4.4.5" << "4.4.5.0" << true << false;
    QTest::newRow("equal") << "4.4.5.0" << "4.4.5.0" << false << true;
    QTest::newRow("major first") << "5.0.0" << "4.99.99.99" << false << false;
}

void TestKivVersion::compare()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, less);
    QFETCH(bool, equal);
    QCOMPARE(KivVersion(a) < KivVersion(b), less);
    QCOMPARE(KivVersion(a) == KivVersion(b), equal);
    // For equal versions the reverse comparison must also be false, so < stays a strict order.
    if (equal)
        QVERIFY(!(KivVersion(b) < KivVersion(a)));
}

// The rows cover an empty input, tails of 1 and 3 bytes, one and two 4-byte blocks and a 12-byte
// input; a changed seed or block handling changes every expected value.
void TestKivVersion::hashId_data()
{
    // Reference values of the 64-bit two-lane MurmurHash with seed 0xEE6B27EB.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hash");
    QTest::newRow("empty") << "" << "842e7c7c99e4d47f";
    QTest::newRow("1 byte tail") << "a" << "c0f295f44736025a";
    QTest::newRow("3 byte tail") << "abc" << "9c996865a7fd4928";
    QTest::newRow("one block") << "abcd" << "e0987c8feeb779e6";
    QTest::newRow("two lanes") << "abcdefgh" << "7fdbc335e6c79dbc";
    QTest::newRow("device id text") << "00:11:22:33:44:55140737353971520" << "10ec0ea81b2fd1e8";
    QTest::newRow("12 bytes") << "hello world!" << "217ed958695bb968";
}

void TestKivVersion::hashId()
{
    QFETCH(QString, text);
    QFETCH(QString, hash);
    // The :: prefix picks the free function rather than this test slot of the same name.
    QCOMPARE(::hashId(text), hash);
}

// Every row is compared by rgba(), so alpha counts too. Text that is not rgb(...) or rgba(...)
// gives opaque black, yet rgba still parses without its closing parenthesis while rgb does not.
// Fractions are truncated, missing channels are 0, and each in-range int is taken modulo 256, so
// 256 gives 0 and -1 gives 255.
void TestKivVersion::colourTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("upper case, blanks") << " RGB(255, 0, 0) " << QColor(255, 0, 0);
    QTest::newRow("rgba") << "rgba(0,0,0,128)" << QColor(0, 0, 0, 128);
    QTest::newRow("hex is black") << "#ff0000" << QColor(0, 0, 0);
    QTest::newRow("rgb without close") << "rgb(1,2,3" << QColor(0, 0, 0);
    QTest::newRow("rgba without close") << "rgba(1,2,3,4" << QColor(1, 2, 3, 4);
    QTest::newRow("fractions truncated") << "rgb(10.9,20.5,30.1)" << QColor(10, 20, 30);
    QTest::newRow("missing parts") << "rgb(7)" << QColor(7, 0, 0);
    QTest::newRow("modulo 256") << "rgb(256,257,-1)" << QColor(0, 1, 255);
    QTest::newRow("int limits") << "rgb(2147483647,-2147483648,0)" << QColor(255, 0, 0);
    // Numbers that fit no int make the text malformed, as other malformed text.
    QTest::newRow("nan") << "rgb(nan,1,2)" << QColor(0, 0, 0);
    QTest::newRow("infinity") << "rgb(1,inf,2)" << QColor(0, 0, 0);
    QTest::newRow("minus infinity") << "rgba(1,2,3,-inf)" << QColor(0, 0, 0);
    QTest::newRow("1e74") << "rgb(1,2,1e74)" << QColor(0, 0, 0);
    QTest::newRow("1e74 alpha") << "rgba(1,2,3,1e74)" << QColor(0, 0, 0);
    QTest::newRow("beyond int") << "rgb(2147483648,1,2)" << QColor(0, 0, 0);
    QTest::newRow("below int") << "rgb(1,-2147483649,2)" << QColor(0, 0, 0);
}

void TestKivVersion::colourTexts()
{
    QFETCH(QString, text);
    QFETCH(QColor, colour);
    QCOMPARE(stringToColor(text).rgba(), colour.rgba());
}

// An opaque colour prints in the rgb form and one with alpha 128 in the rgba form, which parses
// back to the same rgba value.
void TestKivVersion::colourRoundTrip()
{
    QCOMPARE(colorToString(QColor(1, 2, 3)), QString("rgb(1,2,3)"));
    const QColor half(10, 20, 30, 128);
    QCOMPARE(colorToString(half), QString("rgba(10,20,30,128)"));
    QCOMPARE(stringToColor(colorToString(half)).rgba(), half.rgba());
}

// On a missing file readFile returns false and empties the buffer instead of keeping its old
// content; on a present file it returns the bytes exactly as written.
void TestKivVersion::readFileMissingAndPresent()
{
    QTemporaryDir dir;
    QByteArray data("stale");
    QVERIFY(!readFile(dir.filePath("missing"), data));
    QVERIFY(data.isEmpty());

    QFile file(dir.filePath("present"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The explicit length 3 keeps the zero byte in the middle, so the check shows readFile does
    // not stop at a zero.
    file.write(QByteArray("a\0b", 3));
    file.close();
    QVERIFY(readFile(file.fileName(), data));
    QCOMPARE(data, QByteArray("a\0b", 3));
}

QTEST_MAIN(TestKivVersion)
#include "tst_kivversion.moc"
