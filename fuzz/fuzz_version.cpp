// Version texts from the server and the web bundle's "version" file.
#include "FuzzQt.h"
#include "KivVersion.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzQt::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(FuzzQt::bytes(data, size));
    const KivVersion version(text);
    const KivVersion mine(4, 4, 5, 0);
    (void)(version < mine);
    (void)(mine < version);
    (void)(version == mine);
    KivVersion(version.toString());
    return 0;
}
