// Loads one file with one graphic class and says how it went, for tests that watch a load from outside
// (its peak memory). Usage:
//   brs_imaging_load_probe [--measure] [--address-space-mb <n>] <class name> <file> [load budget in bytes]
// Prints "loaded", "format error: <message>" or "error: <message>"; exit code 0, 1 and 2 respectively.
// With --measure the program starts itself for the load and, when that ends, adds a line "peak-kb <n>"
// with its peak memory: a process's peak counts the one it was started from, so the load runs in a child
// of this small launcher, not of the (large) test. With --address-space-mb the load runs under an address
// space limit of the program's size once started plus n MB, and a line "failed-allocations <n>" follows
// the answer: how many memory requests the limit refused (a decoder that asks for what a file claims
// may fail the file cleanly and still have asked). Not under AddressSanitizer, whose allocator is its own.
#include "imaging/core/EnDiGrph.h"
#include "imaging/formats/bmp/EnBmpGr.h"
#include "imaging/formats/bmp/EnDcxGr.h"
#include "imaging/formats/bmp/EnPcxGr.h"
#include "imaging/formats/bmp/EnTgaGr.h"
#include "imaging/formats/gif/GIFImage.h"
#include "imaging/formats/icon/EnIcoGr.h"
#include "imaging/formats/jpeg/EnJpgGr.h"
#include "imaging/formats/jpeg/jpegex.h"
#include "imaging/formats/metafile/EnEpsGr.h"
#include "imaging/formats/metafile/EnWmfGr.h"
#include "imaging/formats/pdf/EnPdfGr.h"
#include "imaging/formats/png/EnPngGr.h"
#include "imaging/formats/ppm/EnPpmGr.h"
#include "imaging/formats/psd/EnPsdGr.h"
#include "imaging/formats/psd/EnPspGr.h"
#include "imaging/formats/psd/GraphicEx.h"
#include "imaging/formats/tiff/EnTifGr.h"

#include <QFile>
#include <atomic>
#include <cstdlib>
#include <unistd.h>
#include <cstring>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <QGuiApplication>
#include <cstdio>
#include <new>

using namespace brs;

namespace {
template <class G>
std::unique_ptr<TGraphic> Make()
{
    return std::make_unique<G>();
}
// Every graphic class that reads a file format, by class name.
std::unique_ptr<TGraphic> MakeGraphic(const QByteArray& Name)
{
    static const std::pair<const char*, std::unique_ptr<TGraphic> (*)()> classes[] = {
        {"TBitmapGraphic", Make<TBitmapGraphic>}, {"TBitmap", Make<TBitmap>},
        {"TPcxGraphic", Make<TPcxGraphic>},       {"TDcxGraphic", Make<TDcxGraphic>},
        {"TTgaGraphic", Make<TTgaGraphic>},       {"TGIFImage", Make<TGIFImage>},
        {"TIconGraphic", Make<TIconGraphic>},     {"TIcon", Make<TIcon>},
        {"TJpegGraphic", Make<TJpegGraphic>},     {"TJPEGImage", Make<TJPEGImage>},
        {"TEPSGraphic", Make<TEPSGraphic>},       {"TMetaFileGraphic", Make<TMetaFileGraphic>},
        {"TPdfGraphic", Make<TPdfGraphic>},       {"TPngGraphic", Make<TPngGraphic>},
        {"TPpmGraphic", Make<TPpmGraphic>},       {"TEnPsdGraphic", Make<TEnPsdGraphic>},
        {"TEnPspGraphic", Make<TEnPspGraphic>},   {"TPSDGraphic", Make<TPSDGraphic>},
        {"TPSPGraphic", Make<TPSPGraphic>},       {"TTiffGraphic", Make<TTiffGraphic>},
    };
    for (const auto& [name, make] : classes)
        if (Name == name) return make();
    throw EInvalidGraphic(QStringLiteral("no class %1").arg(QString::fromLatin1(Name)));
}
}  // namespace

extern char** environ;

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Every request for memory passes here: the ones refused are counted.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}
namespace {
std::atomic<long> FailedAllocations{0};
void* Counted(void* p, size_t n)
{
    if (!p && n) FailedAllocations.fetch_add(1, std::memory_order_relaxed);
    return p;
}
}  // namespace
extern "C" void* malloc(size_t n) { return Counted(__libc_malloc(n), n); }
extern "C" void* calloc(size_t n, size_t size) { return Counted(__libc_calloc(n, size), n * size); }
extern "C" void* realloc(void* p, size_t n) { return Counted(__libc_realloc(p, n), n); }
extern "C" void* memalign(size_t a, size_t n) { return Counted(__libc_memalign(a, n), n); }
#define BRS_PROBE_COUNTS_ALLOCATIONS 1
#endif

int Load(int argc, char** argv);

namespace {
// Limits the address space to what the program holds now plus Mb megabytes.
bool LimitAddressSpace(long Mb)
{
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    if (pages <= 0) return false;
    const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + rlim_t(Mb) * 1024 * 1024;
    const rlimit r{limit, limit};
    return setrlimit(RLIMIT_AS, &r) == 0;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--measure") == 0) {
        argv[1] = argv[0];
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv + 1, environ) != 0) return 3;
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) != pid) return 3;
        std::printf("peak-kb %ld\n", usage.ru_maxrss);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 4;
    }
    long addressSpaceMb = 0;
    if (argc > 2 && std::strcmp(argv[1], "--address-space-mb") == 0) {
        addressSpaceMb = std::atol(argv[2]);
        argv[2] = argv[0];
        argv += 2;
        argc -= 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (addressSpaceMb > 0) {
#ifndef BRS_PROBE_COUNTS_ALLOCATIONS
        std::fprintf(stderr, "no address space limit under a sanitizer\n");
        return 3;
#else
        if (!LimitAddressSpace(addressSpaceMb)) return 3;
#endif
    }
    const int code = Load(argc, argv);
#ifdef BRS_PROBE_COUNTS_ALLOCATIONS
    if (addressSpaceMb > 0) std::printf("failed-allocations %ld\n", FailedAllocations.load());
#endif
    return code;
}

int Load(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <class> <file> [budget]\n", argv[0]);
        return 3;
    }
    if (argc > 3) {
        TImageReadLimits limits = ImageReadLimits();
        limits.MaxLoadBytes = QByteArray(argv[3]).toLongLong();
        SetImageReadLimits(limits);
    }
    try {
        std::unique_ptr<TGraphic> graphic = MakeGraphic(QByteArray(argv[1]));
        QFile file(QString::fromLocal8Bit(argv[2]));
        if (!file.open(QIODevice::ReadOnly)) throw EFOpenError(file.errorString());
        graphic->LoadFromStream(file);
        // The JPEG image decodes when first drawn: here, at once.
        if (auto* jpeg = dynamic_cast<TJPEGImage*>(graphic.get())) jpeg->DecodeBitmap();
        std::printf("loaded %d x %d\n", graphic->Width(), graphic->Height());
        return 0;
    } catch (const EImageFormatError& e) {
        std::printf("format error: %s\n", qPrintable(e.Message()));
        return 1;
    } catch (const Exception& e) {
        std::printf("error: %s\n", qPrintable(e.Message()));
        return 2;
    } catch (const std::bad_alloc&) {
        std::printf("error: out of memory\n");
        return 2;
    }
}
