// The player host's control lines: split as the host splits them, then the
// seek value read and written back as the player library does.
#include "IPCLine.h"
#include "VandilLine.h"

#include <QBuffer>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray input(reinterpret_cast<const char *>(data), int(size));
    QBuffer buffer(&input);
    buffer.open(QIODevice::ReadOnly);
    bool overflow = false;
    for (const IPCLine &line : IPCLine::readAll(&buffer, &overflow)) {
        const QByteArray value = line.value.toUtf8();
        double seconds = 0;
        if (VandilLine::parseNumber(value.constData(), seconds)) {
            const std::string text = VandilLine::fixed(seconds, 3) + VandilLine::fixed(seconds * 100, 2);
            for (char c : text) {
                if (c < '-' || c > '9')
                    __builtin_trap(); // only digits, '.' and '-'
            }
        }
    }
    return 0;
}
