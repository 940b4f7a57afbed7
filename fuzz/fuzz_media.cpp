// The player library on small media files: the input is written to a file
// and played as fast as it decodes, with a seek command on the way.
#include "VandilPlayer.h"

#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // the library's output lines would drown the fuzzer's
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0)
        dup2(null, STDOUT_FILENO);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = [] {
        char name[] = "/tmp/fuzz_media_XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0)
            close(fd);
        return std::string(name);
    }();
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    VandilPlayer::Options options;
    options.url = path;
    options.paced = false;
    VandilPlayer::postCommand("001", size > 0 && data[0] & 1 ? "1e300" : "0.5");
    {
        VandilPlayer player(options);
        player.run();
    }
    av_channel_layout_uninit(&options.channelLayout);
    return 0;
}
