// A stand-in for the RAW converter: each call appends one line with its arguments to the file named by
// BRS_RAW_STANDIN_LOG. read_raw writes a fixed 4 x 2 PPM (a grey one of BRS_RAW_STANDIN_SIZE, "WxH", when
// set) to its output whatever it answers, and answers BRS_RAW_STANDIN_RESULT (0 when unset); unpack_thumb writes a fixed 3 x 3 PPM only when
// BRS_RAW_STANDIN_THUMB is 1, and answers 7 (no thumbnail) otherwise.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Record(const char* Line)
{
    const char* log = std::getenv("BRS_RAW_STANDIN_LOG");
    if (!log) return;
    if (FILE* f = std::fopen(log, "a")) {
        std::fputs(Line, f);
        std::fputc('\n', f);
        std::fclose(f);
    }
}

bool WriteFile(const char* Name, const unsigned char* Bytes, size_t Size)
{
    FILE* f = std::fopen(Name, "wb");
    if (!f) return false;
    const bool ok = std::fwrite(Bytes, 1, Size, f) == Size;
    return std::fclose(f) == 0 && ok;
}

// Row 0: red, green, blue, white; row 1: black, grey 128, yellow, cyan.
const unsigned char FixedPpm[] = {'P', '6', '\n', '4', ' ', '2', '\n', '2', '5', '5', '\n',
                                  255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255,
                                  0, 0, 0, 128, 128, 128, 255, 255, 0, 0, 255, 255};
// A 3 x 3 thumbnail, all magenta.
const unsigned char ThumbPpm[] = {'P', '6', '\n', '3', ' ', '3', '\n', '2', '5', '5', '\n',
                                  255, 0, 255, 255, 0, 255, 255, 0, 255, 255, 0, 255, 255, 0, 255,
                                  255, 0, 255, 255, 0, 255, 255, 0, 255, 255, 0, 255};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int read_raw(const char* In, const char* Out, int Ahd, int Half, int AutoWB,
                                                    int CustomWB, int Quick, float Gamma, float Brightness,
                                                    float RedScale, float GreenScale, float BlueScale)
{
    char line[8192];
    std::snprintf(line, sizeof line, "read_raw|%s|%s|%d|%d|%d|%d|%d|%g|%g|%g|%g|%g", In, Out, Ahd, Half, AutoWB,
                  CustomWB, Quick, Gamma, Brightness, RedScale, GreenScale, BlueScale);
    Record(line);
    int width = 0, height = 0;
    const char* size = std::getenv("BRS_RAW_STANDIN_SIZE");
    if (size && std::sscanf(size, "%dx%d", &width, &height) == 2 && width > 0 && height > 0) {
        char header[64];
        const int length = std::snprintf(header, sizeof header, "P6\n%d %d\n255\n", width, height);
        std::vector<unsigned char> bytes(header, header + length);
        bytes.resize(bytes.size() + size_t(width) * height * 3, 128);
        WriteFile(Out, bytes.data(), bytes.size());
    } else {
        WriteFile(Out, FixedPpm, sizeof FixedPpm);
    }
    const char* result = std::getenv("BRS_RAW_STANDIN_RESULT");
    return result ? std::atoi(result) : 0;
}

__attribute__((visibility("default"))) int unpack_thumb(const char* In, const char* Out)
{
    char line[8192];
    std::snprintf(line, sizeof line, "unpack_thumb|%s|%s", In, Out);
    Record(line);
    const char* thumb = std::getenv("BRS_RAW_STANDIN_THUMB");
    if (!thumb || std::strcmp(thumb, "1") != 0) return 7;
    return WriteFile(Out, ThumbPpm, sizeof ThumbPpm) ? 0 : 6;
}

}  // extern "C"
