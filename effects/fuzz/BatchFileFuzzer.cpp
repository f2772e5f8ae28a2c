// libFuzzer target for batch files (built with -DBRS_FUZZ=ON): the input loaded into a batch holding a
// design and images, plain and compressed, then saved with and without its images and loaded again. A
// load that fails must leave the batch as it was; one that succeeds must save and read back.
// Run: scripts/fuzz.sh 60 brs_fuzz_batch_file (seeds: effects/fuzz/corpus/batch)
#include "effects/uEffectProcessor_batch.h"
#include "model/uWallSched_Files.h"
#include "testing/FuzzApplication.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// In memory where the system has it: every save syncs its file, which a disk makes slow.
QTemporaryDir* Folder()
{
    static QTemporaryDir* dir = QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                    ? new QTemporaryDir(QStringLiteral("/dev/shm/brs-fuzz-batch-XXXXXX"))
                                    : new QTemporaryDir();
    return dir;
}

void Write(const QString& FileName, const QByteArray& Bytes)
{
    QFile f(FileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    f.write(Bytes);
}

void LoadAndSave(const QByteArray& Bytes, bool Compressed)
{
    using namespace brs;
    const QString in = Folder()->filePath(QStringLiteral("in.vskbatch"));
    const QString out = Folder()->filePath(QStringLiteral("out.vskbatch"));
    Write(in, Bytes);
    TOwnedPtr<TBatchEffectProcessor> batch(NewObject<TBatchEffectProcessor>());
    batch->Effects()->Add()->SetEffect(efNegative);
    batch->Collection()->Items()->Add()->FileName = QStringLiteral("/p/a.jpg");
    batch->SpareCollection()->Items()->Add()->FileName = QStringLiteral("/p/b.jpg");
    try {
        batch->Load(in, Compressed);
    } catch (const Exception&) {
        // Nothing changed.
        if (batch->Effects()->Count() != 1 || batch->Collection()->Images() != 1 ||
            batch->SpareCollection()->Images() != 1)
            std::abort();
        return;
    }
    for (const bool images : {false, true}) {
        batch->SaveImages = images;
        const int count = batch->Collection()->Images();
        batch->Save(out, false);
        if (batch->Collection()->Images() != count) std::abort();
        TOwnedPtr<TBatchEffectProcessor> again(NewObject<TBatchEffectProcessor>());
        try {
            again->Load(out, false);
        } catch (const Exception&) {
            // What is written must read back; only a stored step whose values the reader refuses may not
            // (none of ours is known to), so report it.
            std::abort();
        }
        if (again->Effects()->Count() != batch->Effects()->Count()) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    brs::fuzz::OffscreenApplication<QGuiApplication>(*argc, *argv);
    brs::InitializeDataModel();
    brs::InitializeEffects();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    LoadAndSave(bytes, false);
    LoadAndSave(bytes, true);
    return 0;
}
