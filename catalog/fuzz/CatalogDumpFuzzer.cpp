// libFuzzer target for catalogue dumps restored into a catalogue in a private temporary folder (settings
// included), each input refused without a change or restored and undone (built with -DBRS_FUZZ=ON).
// Run: scripts/fuzz.sh 60 brs_fuzz_catalog_dump
#include "CatalogDumpSample.h"

#include "catalog/uCatalog.h"
#include "foundation/settings/omPublic.h"
#include "setup/uPublic.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

namespace {

brs::TKVDM& Module()
{
    static QTemporaryDir folder;
    static brs::TKVDM* module = [] {
        qputenv("XDG_CONFIG_HOME", (folder.path() + QStringLiteral("/config")).toLocal8Bit());
        brs::RestartSettingsStore();
        brs::InitializeDataModule();
        brs::WriteToRegistry(QStringLiteral("DBSettings"), QStringLiteral("OpenCatalog"), 1);
        brs::CatalogDir = folder.path() + QStringLiteral("/catalog");
        brs::SetCatalogTemplateFileName(folder.path() + QStringLiteral("/none"));
        auto* made = brs::NewObject<brs::TKVDM>(nullptr, false);
        if (!made->Connected()) std::abort();
        return made;
    }();
    return *module;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    brs::sample::ExerciseDumpInput(Module(), QByteArrayView(data, static_cast<qsizetype>(size)));
    return 0;
}
