#pragma once

// Memory of a benchmark's process tree: the proportional set size (PSS) and
// the unique set size (USS: private clean + private dirty) of this process
// and every process below it (the engine's helpers and renderers), from
// /proc/<pid>/smaps_rollup. Printed as lines a driver reads:
//   PROCESS <kind> <PSS MB> <USS MB>   (kind: "main" or the engine's --type)
//   MEMORY <tag> <PSS kB> <USS kB> <processes>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QList>
#include <QMap>

#include <cstdio>

inline void benchReportMemory(const char *tag)
{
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
    QList<int> tree{int(QCoreApplication::applicationPid())};
    for (int i = 0; i < tree.size(); ++i)
        for (auto it = parents.cbegin(); it != parents.cend(); ++it)
            if (it.value() == tree.at(i))
                tree.append(it.key());
    long pss = 0, uss = 0;
    for (int pid : tree) {
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
        if (!rollup.open(QIODevice::ReadOnly))
            continue;
        long ownPss = 0, ownUss = 0;
        for (const QByteArray &line : rollup.readAll().split('\n')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() < 2)
                continue;
            if (parts.at(0) == "Pss:")
                ownPss += parts.at(1).toLong();
            else if (parts.at(0) == "Private_Clean:" || parts.at(0) == "Private_Dirty:")
                ownUss += parts.at(1).toLong();
        }
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        cmdline.open(QIODevice::ReadOnly);
        QByteArray kind = "main";
        for (const QByteArray &arg : cmdline.readAll().split('\0'))
            if (arg.startsWith("--type="))
                kind = arg.mid(7);
        std::printf("PROCESS %s %s %.1f %.1f\n", tag, kind.constData(), ownPss / 1024.0, ownUss / 1024.0);
        pss += ownPss;
        uss += ownUss;
    }
    std::printf("MEMORY %s %ld %ld %d\n", tag, pss, uss, int(tree.size()));
    std::fflush(stdout);
}
