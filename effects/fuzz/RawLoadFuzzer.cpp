// libFuzzer target for the RAW reader (built with -DBRS_FUZZ=ON): the input's bytes after its first one are
// written as a file under one of the RAW extensions and read by TRawGraphic with a set of switches, both
// chosen by the first byte, with our LibRaw converter module loaded in this process. The read limits are
// lowered so that the converter refuses large claims early. Run: scripts/fuzz.sh 60 brs_fuzz_raw_load
#include "effects/EnRawGr.h"
#include "effects/uEffectProcessor.h"
#include "setup/uPublic.h"
#include "model/uWallSched_Files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
const char* const Extensions[] = {".CRW", ".CR2", ".NEF", ".PEF", ".RAW", ".X3F", ".MRW",
                                  ".ORF", ".DNG", ".RAF", ".DCR", ".SRF", ".TIF"};
QTemporaryDir* Folder = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication* app = new QCoreApplication(*argc, *argv);
    (void)app;
    Folder = new QTemporaryDir();
    // The converter's PPM folders go below the scratch folder, which is checked empty after each input.
    qputenv("TMPDIR", QFile::encodeName(Folder->path()));
    brs::TImageReadLimits limits;
    limits.MaxPixels = 4 * 1000 * 1000;
    limits.MaxBytes = int64_t(256) << 20;
    limits.MaxLoadBytes = int64_t(512) << 20;
    brs::SetImageReadLimits(limits);
    brs::InitializeRawReader(QStringLiteral(BRS_RAW_PROGRAM_FOLDER));
    if (!brs::RawSupported()) std::abort();  // the converter module must be found
    brs::InitializeDataModel();
    brs::InitializeEffects();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const uint8_t choice = data[0];
    const char* ext = Extensions[(choice & 0x0F) % (sizeof Extensions / sizeof *Extensions)];
    const QString name = Folder->filePath(QStringLiteral("input") + QLatin1String(ext));
    {
        QFile f(name);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        f.write(reinterpret_cast<const char*>(data + 1), qint64(size - 1));
    }
    brs::TRawGraphic graphic;
    graphic.SetQuickRead(choice & 0x10);
    graphic.SetFastLoad(choice & 0x20);
    graphic.SetForcedHalfSize(choice & 0x40);
    try {
        graphic.LoadFromFile(name);
    } catch (const brs::Exception&) {
    }
    QFile::remove(name);
    // Nothing of the conversion is left behind.
    if (!QDir(Folder->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty())
        std::abort();
    return 0;
}
