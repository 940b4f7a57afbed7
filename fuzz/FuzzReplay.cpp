// Replays fuzz inputs through a target's entry point without libFuzzer: every
// file named, and every file of every folder named (in name order), once.
// Built with the normal compiler, so that CTest replays the corpus each run.

#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
// Declared weak, so its address is null when the target defines no such function, and main calls
// it only when it is there.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace {

bool isDirectory(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Any path that is not a directory is queued as a file, including one that does not exist, since
// stat then fails; it is reported later as "cannot read". A directory that cannot be opened is
// skipped without a word.
void collect(const std::string &path, std::vector<std::string> &files)
{
    if (!isDirectory(path)) {
        files.push_back(path);
        return;
    }
    DIR *dir = opendir(path.c_str());
    if (!dir)
        return;
    std::vector<std::string> names;
    while (dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(path + "/" + name);
    }
    closedir(dir);
    // Sorting by full path makes the replay order the same on every run, whatever order readdir
    // gives.
    std::sort(names.begin(), names.end());
    for (const std::string &name : names)
        collect(name, files);
}

} // namespace

int main(int argc, char **argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i)
        collect(argv[i], files);
    // With nothing to replay the run fails, so an empty or mistyped corpus path does not pass
    // quietly.
    if (files.empty()) {
        std::fprintf(stderr, "no inputs\n");
        return 1;
    }
    for (const std::string &file : files) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", file.c_str());
            // The first unreadable file stops the whole replay.
            return 1;
        }
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::fprintf(stderr, "replay %s (%zu bytes)\n", file.c_str(), bytes.size());
        // The target's return value is ignored; only a crash or trap inside it marks an input as
        // failing.
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    }
    std::fprintf(stderr, "%zu inputs replayed\n", files.size());
    return 0;
}
