// The local-socket line protocol: line splitting with its length cap, and
// each line's code and value.
#include "FuzzQt.h"
#include "IPCLine.h"

#include <QBuffer>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzQt::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray input = FuzzQt::bytes(data, size);
    QBuffer buffer(&input);
    buffer.open(QIODevice::ReadOnly);
    bool overflow = false;
    const QList<IPCLine> lines = IPCLine::readAll(&buffer, &overflow);
    for (const IPCLine &line : lines) {
        if (line.text.size() > IPCLine::kMaxLength)
            __builtin_trap();
    }
    IPCLine::parse(input);
    return 0;
}
