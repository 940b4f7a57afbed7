// The player host's output lines as the player reads them.
#include "FuzzQt.h"
#include "PlayerOutputLine.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzQt::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = FuzzQt::bytes(data, size);
    // Pieces are cut at carriage returns, and trimming drops whitespace at their ends, so a
    // newline before or after a piece goes too.
    for (const QByteArray &raw : input.split('\r')) {
        const QString line = QString::fromLocal8Bit(raw.trimmed());
        double seconds = 0;
        // An accepted duration must lie between 0 and 1e8 seconds; NaN fails both comparisons and
        // traps as well.
        if (PlayerOutputLine::duration(line, &seconds) && !(seconds >= 0 && seconds <= 1e8))
            __builtin_trap();
        double value = 0;
        // The seek value goes into the same variable that the status reader fills next.
        PlayerOutputLine::seekPercent(line, &value);
        (void)PlayerOutputLine::videoStream(line);
        (void)PlayerOutputLine::stillPicture(line);
        if (PlayerOutputLine::status(line, &value))
            (void)int(value);
    }
    return 0;
}
