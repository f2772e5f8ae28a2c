// Records how it was started, for the Open With and Send To tests: its working folder and then each of its
// arguments, every one followed by a NUL byte, into the file named by BRS_RECORDER_OUT. The record is
// written beside that file and renamed into place, so a reader never sees half of it.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    const char* out = std::getenv("BRS_RECORDER_OUT");
    if (!out || !*out) return 2;
    std::string record;
    char folder[4096];
    record += getcwd(folder, sizeof folder) ? folder : "";
    record += '\0';
    for (int i = 1; i < argc; ++i) {
        record += argv[i];
        record += '\0';
    }
    const std::string partial = std::string(out) + ".part";
    FILE* file = std::fopen(partial.c_str(), "wb");
    if (!file) return 3;
    const bool written = std::fwrite(record.data(), 1, record.size(), file) == record.size();
    if (std::fclose(file) != 0 || !written) return 3;
    return std::rename(partial.c_str(), out) == 0 ? 0 : 3;
}
