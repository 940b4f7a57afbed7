// The memory benchmark's probe: reports the memory of a process tree from
// outside it (BenchMemory.h), leaving itself out.
//
//   bench_memory_probe <root pid> <tag>

#include "BenchMemory.h"

int main(int argc, char *argv[])
{
    if (argc != 3)
        return 2;
    const int root = QByteArray(argv[1]).toInt();
    if (root <= 0)
        return 2;
    benchReportMemory(argv[2], root);
    return 0;
}
