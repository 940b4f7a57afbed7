/*
 * Checks KivNumber's conversions of doubles, text and JSON values to int: a fraction is cut toward
 * zero, and a value outside int's range, infinite or not a number is refused with false, with the
 * output reading 0 afterwards. The 64-bit variant is checked against the same doubles, and text
 * and JSON values are held to the same range rule.
 */
#include "KivNumber.h"

#include <QJsonValue>
#include <QtTest>

#include <cmath>
#include <limits>

class TestKivNumber : public QObject
{
    Q_OBJECT
private slots:
    void toInt_data();
    void toInt();
    void textToInt_data();
    void textToInt();
    void jsonToInt();
};

void TestKivNumber::toInt_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("result");
    QTest::newRow("whole") << 42.0 << true << 42;
    QTest::newRow("truncated toward zero") << -3.9 << true << -3;
    QTest::newRow("largest int") << 2147483647.0 << true << 2147483647;
    // 2147483647.9 cuts to INT_MAX and is accepted; the range is checked on the value after
    // cutting, so 2^31 is refused.
    QTest::newRow("just above, truncated") << 2147483647.9 << true << 2147483647;
    QTest::newRow("2^31") << 2147483648.0 << false << 0;
    QTest::newRow("smallest int") << -2147483648.0 << true << int(std::numeric_limits<int>::min());
    QTest::newRow("below it") << -2147483649.0 << false << 0;
    QTest::newRow("1e20") << 1e20 << false << 0;
    QTest::newRow("1e300") << 1e300 << false << 0;
    QTest::newRow("infinity") << double(INFINITY) << false << 0;
    QTest::newRow("nan") << double(NAN) << false << 0;
}

void TestKivNumber::toInt()
{
    QFETCH(double, value);
    QFETCH(bool, ok);
    QFETCH(int, result);
    int out = 0;
    QCOMPARE(KivNumber::toInt(value, &out), ok);
    QCOMPARE(out, result);
    qint64 wide = 0;
    // toInt64 must accept exactly the finite values below 9.2e18 in size; of these rows only 1e20,
    // 1e300, infinity and nan fail it.
    QCOMPARE(KivNumber::toInt64(value, &wide), std::isfinite(value) && std::fabs(value) < 9.2e18);
}

void TestKivNumber::textToInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("result");
    QTest::newRow("digits") << " 12 " << true << 12;
    // The text is read as a number before it is cut, so "3.9" gives 3 and "-1e3" gives -1000;
    // spaces around the digits are allowed.
    QTest::newRow("fraction") << "3.9" << true << 3;
    QTest::newRow("exponent") << "-1e3" << true << -1000;
    QTest::newRow("1e20") << "1e20" << false << 0;
    QTest::newRow("inf") << "inf" << false << 0;
    QTest::newRow("words") << "abc" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
}

void TestKivNumber::textToInt()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, result);
    int out = 0;
    QCOMPARE(KivNumber::textToInt(text, &out), ok);
    QCOMPARE(out, result);
}

void TestKivNumber::jsonToInt()
{
    int out = 0;
    QVERIFY(KivNumber::jsonToInt(QJsonValue(7.0), &out));
    QCOMPARE(out, 7);
    QVERIFY(!KivNumber::jsonToInt(QJsonValue(1e20), &out));
    QVERIFY(!KivNumber::jsonToInt(QJsonValue(QStringLiteral("8")), &out));
    // The third argument lets a numeric string through; without it the string "8" is refused, and
    // a boolean is refused either way.
    QVERIFY(KivNumber::jsonToInt(QJsonValue(QStringLiteral("8")), &out, true));
    QCOMPARE(out, 8);
    QVERIFY(!KivNumber::jsonToInt(QJsonValue(QStringLiteral("1e20")), &out, true));
    QVERIFY(!KivNumber::jsonToInt(QJsonValue(true), &out, true));
}

QTEST_GUILESS_MAIN(TestKivNumber)
#include "tst_kivnumber.moc"
