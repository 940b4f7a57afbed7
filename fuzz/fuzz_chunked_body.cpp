// Chunked message bodies (a page's upload to the resource server, an API
// answer to the program's own uploads): fed whole or a byte at a time, the
// decoder reaches the same end with the same bytes, within its bounds.
#include "KivChunkedBody.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto *text = reinterpret_cast<const char *>(data);
    const uint64_t bound = 64 * 1024;
    KivChunkedBody whole(bound);
    whole.feed(text, size);
    KivChunkedBody piecewise(bound);
    std::string taken;
    for (size_t i = 0; i < size; ++i) {
        const bool more = piecewise.feed(text + i, 1);
        taken += piecewise.takeBody();
        if (!more)
            break;
    }
    taken += piecewise.takeBody();
    if (whole.state() != piecewise.state())
        __builtin_trap();
    if (whole.body().size() > bound)
        __builtin_trap();
    if (whole.state() == KivChunkedBody::State::Done && whole.body() != taken)
        __builtin_trap();
    return 0;
}
