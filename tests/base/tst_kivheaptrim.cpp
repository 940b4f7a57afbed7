#include "KivHeapTrim.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <cstring>
#include <malloc.h>
#include <memory>
#include <vector>

namespace {

// the process's resident memory in bytes
qint64 resident()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * 4096;
}

// the bytes in use in the C library's heap; blocks of another allocator (a
// sanitizer's, which keeps freed blocks and ignores the trim) are not counted
qint64 heapInUse()
{
    return qint64(mallinfo2().uordblks);
}

struct Free
{
    void operator()(char *block) const { free(block); }
};
using Block = std::unique_ptr<char, Free>;

} // namespace

class TstKivHeapTrim : public QObject
{
    Q_OBJECT

private slots:
    void freedHeapGoesBack_data();
    void freedHeapGoesBack();
};

void TstKivHeapTrim::freedHeapGoesBack_data()
{
    QTest::addColumn<int>("calls"); // trimSoon() calls in a row
    QTest::newRow("one call") << 1;
    QTest::newRow("calls of a moment") << 5;
}

// Small blocks freed below one still in use stay with the program until
// the trim gives their pages back. The trims of a moment are one.
void TstKivHeapTrim::freedHeapGoesBack()
{
    QFETCH(int, calls);
    constexpr size_t kBlock = 1024;
    constexpr int kBlocks = 48 * 1024; // 48 MB
    const qint64 heapBefore = heapInUse();
    std::vector<Block> blocks;
    blocks.reserve(kBlocks);
    for (int i = 0; i < kBlocks; ++i) {
        blocks.emplace_back(static_cast<char *>(malloc(kBlock)));
        std::memset(blocks.back().get(), 1, kBlock);
    }
    const Block pin(static_cast<char *>(malloc(kBlock))); // keeps the heap's top in use
    std::memset(pin.get(), 1, kBlock);
    // whether the blocks live in the C library's heap, which the trim works on
    const bool libraryHeap = heapInUse() - heapBefore >= qint64(kBlocks * kBlock);
    const qint64 full = resident();
    blocks.clear();
    const qint64 freed = resident();
    // the C library keeps the freed pages
    if (libraryHeap)
        QVERIFY2(freed > full - 16 * 1024 * 1024, qPrintable(QString::number((full - freed) >> 20)));

    QSignalSpy trimmed(KivHeapTrim::instance(), &KivHeapTrim::trimmed);
    for (int i = 0; i < calls; ++i)
        KivHeapTrim::instance()->trimSoon(50);
    QVERIFY(trimmed.wait(30000));
    QCOMPARE(trimmed.size(), 1);
    if (!libraryHeap)
        QSKIP("the blocks are not in the C library's heap (a sanitizer's allocator): the trim cannot be seen");
    const qint64 after = resident();
    QVERIFY2(after < freed - 32 * 1024 * 1024,
             qPrintable(QStringLiteral("%1 MB before, %2 MB after").arg(freed >> 20).arg(after >> 20)));
}

QTEST_GUILESS_MAIN(TstKivHeapTrim)
#include "tst_kivheaptrim.moc"
