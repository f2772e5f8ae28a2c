// libFuzzer target for label path texts applied to a catalogue in a private folder in memory (/dev/shm when
// there is one): every label made lies below a registered category within the caps (built with
// -DBRS_FUZZ=ON). Run: scripts/fuzz.sh 60 brs_fuzz_catalog_pathtext
#include "CatalogPathTextSample.h"

#include "foundation/settings/omPublic.h"
#include "setup/uPublic.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

namespace {

struct TFuzzCatalog {
    QTemporaryDir Folder{QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/brs-pathtext-XXXXXX")
                                                                      : QDir::tempPath() + QStringLiteral("/brs-pathtext-XXXXXX")};
    brs::TKVDM* Module = nullptr;
    brs::TCatalog* Catalog = nullptr;
    QString File;
    TFuzzCatalog()
    {
        qputenv("XDG_CONFIG_HOME", (Folder.path() + QStringLiteral("/config")).toLocal8Bit());
        brs::RestartSettingsStore();
        brs::InitializeDataModule();
        brs::InitializeCatalog();
        brs::WriteToRegistry(QStringLiteral("DBSettings"), QStringLiteral("OpenCatalog"), 1);
        brs::CatalogDir = Folder.path() + QStringLiteral("/catalog");
        brs::SetCatalogTemplateFileName(Folder.path() + QStringLiteral("/none"));
        Module = brs::NewObject<brs::TKVDM>(nullptr, false);
        if (!Module->Connected()) std::abort();
        Catalog = brs::NewObject<brs::TCatalog>(nullptr, Module);
        File = Folder.path() + QStringLiteral("/image.jpg");
        QFile file(File);
        if (!file.open(QIODevice::WriteOnly)) std::abort();
        file.write("not a picture");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TFuzzCatalog fuzz;
    brs::sample::ExercisePathTextInput(*fuzz.Catalog, fuzz.File, QByteArrayView(data, static_cast<qsizetype>(size)));
    return 0;
}
