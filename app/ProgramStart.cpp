#include "ProgramStart.h"

#include "ProgramWiring.h"

#include "catalog/uCatalog.h"
#include "effects/EnRawGr.h"
#include "effects/uEffectProcessor.h"
#include "foundation/settings/omPublic.h"
#include "foundation/settings/omPublic_translate.h"
#include "setup/uPublic.h"
#include "imaging/core/EnDiGrph.h"
#include "imaging/core/EnPixelMemory.h"
#include "imaging/formats/psd/GraphicEx.h"
#include "metadata/uXMP_schema.h"
#include "model/uCaptions.h"
#include "model/uWallSched_Files.h"
#include "shell/uBrisval.h"

#include <QApplication>
#include <QScreen>

#include <csignal>
#include <optional>

namespace brs::app {

namespace {
// Images made without a resolution get the screen's; new captions and watermarks take its height as their
// reference height.
void UseScreenResolution()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        SetDefaultImageDpi(uint16_t(Round(screen->logicalDotsPerInchX())), uint16_t(Round(screen->logicalDotsPerInchY())));
        SetPositionedScreenHeight(screen->geometry().height());
    }
}
}  // namespace

void PrepareProcess()
{
    // A write past the file-size limit fails with an error the writers report (the file left as it was)
    // instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    KeepFreedHeapForPictures();
}

// The subsystems that live as long as the program, made in this order and gone in the reverse one.
struct TProgramStart::TSubsystems {
    std::optional<TFileFormatListSetup> PictureFormats;  // before the set-up collects the picture extensions
    std::optional<TPublicSetup> Public;
    std::optional<TXMPUnitSetup> XmpSchema;  // the XMP schema and mapping before the data model
    std::optional<TRawReaderSetup> RawReader;  // the converter found and the RAW class given to the data model
    std::optional<TDataModelSetup> DataModel;
    std::optional<TEffectsSetup> Effects;  // the shared resize settings, stale undo folders of crashed runs removed
    std::optional<TCatalogSetup> Catalog;  // the data module's unit, then the catalogue's

    ~TSubsystems()
    {
        Catalog.reset();
        Effects.reset();
        DataModel.reset();
        RawReader.reset();
        XmpSchema.reset();
        Public.reset();
        PictureFormats.reset();
    }
};

TProgramStart::TProgramStart() : FSubsystems(std::make_unique<TSubsystems>())
{
    QApplication::setApplicationName(QStringLiteral("Brisval"));
    QApplication::setOrganizationName(QStringLiteral("Velkin"));
    SetCompany(QStringLiteral("Velkin"));
    SetApplicationCode(QStringLiteral("BRS"));
    // Every seam filled before the subsystems come up, so that they already reach the program's dialogs and
    // secret store.
    WireProgram();
    TSubsystems& s = *FSubsystems;
    s.PictureFormats.emplace();
    s.Public.emplace();
    s.XmpSchema.emplace();
    s.RawReader.emplace();
    s.DataModel.emplace(TSeamFill::ByWiring);  // their seams are the wiring's rows
    s.Effects.emplace(TSeamFill::ByWiring);
    s.Catalog.emplace();
    EmptyRequiredSeams();  // each one left empty is logged
    UseScreenResolution();
    // The main unit starts last; a start that fails ends the program before any window exists.
    if (!InitializeMainUnit()) return;
    QCoreApplication::processEvents();
    SetApplicationTitle(QStringLiteral("Brisval"));
    SetApplicationHelpFile(QStringLiteral("C:\\Velkin\\Brisval\\Help\\") + QLatin1String(DesignHelpFile));
    FStarted = true;
}

TProgramStart::~TProgramStart() = default;

}  // namespace brs::app
