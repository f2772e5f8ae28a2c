// Loads one file with one graphic class and says how it went, for tests that watch a load from outside
// (its peak memory). Usage: brs_imaging_load_probe [--measure] <class name> <file> [load budget in bytes]
// Prints "loaded", "format error: <message>" or "error: <message>"; exit code 0, 1 and 2 respectively.
// With --measure the program starts itself for the load and, when that ends, adds a line "peak-kb <n>"
// with its peak memory: a process's peak counts the one it was started from, so the load runs in a child
// of this small launcher, not of the (large) test.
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
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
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
