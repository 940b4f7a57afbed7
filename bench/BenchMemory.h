#pragma once

// Memory of a benchmark's process tree: the proportional set size (PSS) and
// the unique set size (USS: private clean + private dirty) of a process
// and every process below it (the engine's helpers and renderers), from
// /proc/<pid>/smaps_rollup, and the tree's footprint: the physical pages
// its processes map, each page counted once.
// The figures are taken from outside: the measured process starts the probe
// (bench_memory_probe, beside it) and waits for it; the probe leaves itself
// out. So what the measuring reads and keeps (the files, a set of some
// 100,000 page frames) is in no measured heap, and no trim of the measured
// program can give it back where the other side keeps it.
// PSS and USS move with whatever else runs on the machine: a library page
// that another program maps too (the engine's core library, the software
// GL's compiler) counts half in PSS and not at all in USS. The footprint does
// not: it is what the tree alone would show as PSS (it needs the page frame
// numbers of /proc/<pid>/pagemap, readable as root; -1 without them).
// Printed as lines a driver reads:
//   PROCESS <tag> <kind> <PSS MB> <USS MB> <dirty MB>
//     (kind: "main" or the engine's --type; dirty: the pages it wrote)
//   MEMORY <tag> <PSS kB> <USS kB> <processes> <footprint kB>
//   THREADS <tag> <count> <name>[×n], ...  (the main process's threads)
//   FONTS <tag> <file>:<resident kB>, ...  (font files the tree maps, each
//     file's largest resident share in one process)

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QList>
#include <QMap>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <unordered_set>

// Adds the page frames resident in pid's mappings to frames; false when the
// frame numbers cannot be read.
inline bool benchResidentFrames(int pid, std::unordered_set<quint64> *frames)
{
    QFile maps(QStringLiteral("/proc/%1/smaps").arg(pid));
    QFile pagemap(QStringLiteral("/proc/%1/pagemap").arg(pid));
    if (!maps.open(QIODevice::ReadOnly) || !pagemap.open(QIODevice::ReadOnly))
        return false;
    constexpr quint64 kPage = 4096;
    constexpr quint64 kPresent = quint64(1) << 63;
    constexpr quint64 kFrameMask = (quint64(1) << 55) - 1;
    quint64 begin = 0, end = 0;
    bool any = false;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const int dash = line.indexOf('-');
        const int space = line.indexOf(' ');
        // a mapping's first line: "start-end perms offset device inode path"
        if (dash > 0 && space > dash) {
            bool ok1 = false, ok2 = false;
            const quint64 b = line.left(dash).toULongLong(&ok1, 16);
            const quint64 e = line.mid(dash + 1, space - dash - 1).toULongLong(&ok2, 16);
            if (ok1 && ok2) {
                begin = b;
                end = e;
                continue;
            }
        }
        if (!line.startsWith("Rss:") || line.simplified().split(' ').value(1).toLong() == 0 || end <= begin)
            continue;
        if (!pagemap.seek(qint64(begin / kPage * 8)))
            continue;
        const QByteArray entries = pagemap.read(qint64((end - begin) / kPage * 8));
        const auto *words = reinterpret_cast<const quint64 *>(entries.constData());
        for (int i = 0; i < entries.size() / 8; ++i) {
            if (!(words[i] & kPresent))
                continue;
            const quint64 frame = words[i] & kFrameMask;
            if (frame == 0)
                return false; // frame numbers hidden (not root)
            frames->insert(frame);
            any = true;
        }
    }
    return any;
}

// The names of pid's threads, each once, with "×n" where n > 1.
inline QByteArray benchThreadNames(int pid, int *count)
{
    QMap<QByteArray, int> names;
    *count = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/%1/task/%2/comm").arg(pid).arg(task));
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        ++names[comm.readAll().trimmed()];
        ++*count;
    }
    QList<QByteArray> listed;
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        listed << (it.value() > 1 ? it.key() + "×" + QByteArray::number(it.value()) : it.key());
    return listed.join(", ");
}

// Adds the resident kB of each font file pid maps to fonts (the largest
// figure of any one process: the processes share the file's pages).
inline void benchFontFiles(int pid, QMap<QByteArray, long> *fonts)
{
    QFile maps(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return;
    QMap<QByteArray, long> own;
    QByteArray file;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() >= 5 && parts.at(0).contains('-') && !parts.at(0).endsWith(':')) {
            const QByteArray path = parts.size() >= 6 ? parts.at(5) : QByteArray();
            const QByteArray lower = path.toLower();
            file = lower.endsWith(".ttf") || lower.endsWith(".ttc") || lower.endsWith(".otf") || lower.endsWith(".pfb")
                ? path.mid(path.lastIndexOf('/') + 1)
                : QByteArray();
        } else if (!file.isEmpty() && parts.size() >= 2 && parts.at(0) == "Rss:") {
            own[file] += parts.at(1).toLong();
        }
    }
    for (auto it = own.cbegin(); it != own.cend(); ++it)
        (*fonts)[it.key()] = std::max(fonts->value(it.key()), it.value());
}

// Reports the tree of root, leaving out this process.
inline void benchReportMemory(const char *tag, int root)
{
    const int self = int(QCoreApplication::applicationPid());
    QMap<int, int> parents;
    for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const int pid = name.toInt(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            parents.insert(pid, fields.at(1).toInt());
    }
    QList<int> tree{root};
    for (int i = 0; i < tree.size(); ++i)
        for (auto it = parents.cbegin(); it != parents.cend(); ++it)
            if (it.value() == tree.at(i) && it.key() != self)
                tree.append(it.key());
    long pss = 0, uss = 0;
    std::unordered_set<quint64> frames;
    bool framesKnown = true;
    QMap<QByteArray, long> fonts;
    for (int pid : tree) {
        framesKnown = benchResidentFrames(pid, &frames) && framesKnown;
        benchFontFiles(pid, &fonts);
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
        if (!rollup.open(QIODevice::ReadOnly))
            continue;
        long ownPss = 0, ownUss = 0, ownDirty = 0;
        for (const QByteArray &line : rollup.readAll().split('\n')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() < 2)
                continue;
            if (parts.at(0) == "Pss:")
                ownPss += parts.at(1).toLong();
            else if (parts.at(0) == "Private_Clean:" || parts.at(0) == "Private_Dirty:")
                ownUss += parts.at(1).toLong();
            if (parts.at(0) == "Private_Dirty:" || parts.at(0) == "Shared_Dirty:")
                ownDirty += parts.at(1).toLong();
        }
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        cmdline.open(QIODevice::ReadOnly);
        QByteArray kind = "main";
        for (const QByteArray &arg : cmdline.readAll().split('\0'))
            if (arg.startsWith("--type="))
                kind = arg.mid(7);
        std::printf("PROCESS %s %s %.1f %.1f %.1f\n", tag, kind.constData(), ownPss / 1024.0, ownUss / 1024.0,
                    ownDirty / 1024.0);
        pss += ownPss;
        uss += ownUss;
    }
    int threads = 0;
    const QByteArray names = benchThreadNames(tree.constFirst(), &threads);
    std::printf("THREADS %s %d %s\n", tag, threads, names.constData());
    QByteArrayList fontList;
    for (auto it = fonts.cbegin(); it != fonts.cend(); ++it)
        fontList << it.key() + ':' + QByteArray::number(qlonglong(it.value()));
    std::printf("FONTS %s %s\n", tag, fontList.join(", ").constData());
    const long footprint = framesKnown ? long(frames.size()) * 4 : -1;
    std::printf("MEMORY %s %ld %ld %d %ld\n", tag, pss, uss, int(tree.size()), footprint);
    std::fflush(stdout);
}

// Reports this process's tree, measured by the probe beside the program.
inline bool benchReportMemoryFromOutside(const char *tag)
{
    std::fflush(stdout);
    return QProcess::execute(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_memory_probe"),
                             {QString::number(QCoreApplication::applicationPid()), QString::fromLatin1(tag)})
        == 0;
}
