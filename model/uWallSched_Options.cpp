/*
 * Builds the options object with its starting values, publishes those values for streaming and
 * copying, and moves the SMTP password into the secret store. Construction makes the owned lists,
 * font and profile settings, then fills them and derives colours from the collection background. A
 * password found in a loaded model goes from SetSMTPPassword through SetSMTPPasswordDecoded to the
 * store, under a key built from server and user name, so both names must be set first. The memory
 * probe and the macro expander are process-wide and replaceable; PhysicalMemory and ParseMask
 * consult them at each call.
 */
#include "uWallSched_Options.h"

#include "foundation/base/CodePage.h"
#include "foundation/helpers/PublicFunctions.h"
#include "foundation/settings/SecretStore.h"
#include "foundation/helpers/omPublic_Color.h"

#include <QDir>
#include <QLoggingCategory>
#include <unistd.h>

namespace brs {

Q_DECLARE_LOGGING_CATEGORY(lcModel)

namespace {

// 384 * 1024 * 1024 bytes. The constructor tests for strictly more, so a machine reporting exactly
// this much starts with UseReadAhead off.
constexpr uint64_t ReadAheadMemory = 402653184;  // 384 MB

// The holder is a local static, built on the first call, so a probe can be installed even while
// other source files are still initialising their globals.
std::function<uint64_t()>& MemoryProbe()
{
    static std::function<uint64_t()> probe;
    return probe;
}

TOptionsMacroExpander& MacroExpander()
{
    static TOptionsMacroExpander expander;
    return expander;
}

}  // namespace

uint64_t PhysicalMemory()
{
    if (MemoryProbe()) return MemoryProbe()();
    // sysconf gives -1 on failure, so both factors are tested; a failure yields 0, which lies
    // below the read-ahead limit and leaves UseReadAhead off. The casts make the product run in 64
    // bits: 4194304 pages of 4096 bytes are 17179869184.
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long size = sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? uint64_t(pages) * uint64_t(size) : 0;
}

std::function<uint64_t()> SetPhysicalMemoryProbe(std::function<uint64_t()> Probe)
{
    return std::exchange(MemoryProbe(), std::move(Probe));
}

TOptionsMacroExpander SetOptionsMacroExpander(TOptionsMacroExpander Expander)
{
    return std::exchange(MacroExpander(), std::move(Expander));
}

// Each Default repeats the member's initialiser in the header, so the two have to be changed
// together. UseReadAhead and the three colours derived in the constructor carry none, as their
// starting values are computed. SMTPServerName and SMTPUserName stand ahead of SMTPPassword, whose
// setter builds the secret's key from them; reading in this order finds both in place.
// NewCatalogLocation is absent, so Assign copies it by hand.
BRS_PUBLISHED(TOptions,
    prop("ThumbSize", &Self::ThumbSize).Default(160),
    prop("ThumbSpacing", &Self::ThumbSpacing).Default(20),
    prop("ThumbSpacingY", &Self::ThumbSpacingY).Default(20),
    prop("InnerThumbSpacing", &Self::InnerThumbSpacing).Default(10),
    prop("MiniThumbSize", &Self::MiniThumbSize).Default(32),
    prop("JPGQuality", &Self::JPGQuality).Default(85),
    prop("JPGSaveQuality", &Self::JPGSaveQuality).Default(98),
    prop("ThumbQuality", &Self::ThumbQuality).Default(85),
    prop("LeaveFootprint", &Self::LeaveFootprint).Default(true),
    prop("SlideShowSpeed", &Self::SlideShowSpeed).Default(5),
    prop("SlideShowTimeCritical", &Self::SlideShowTimeCritical).Default(false),
    prop("SlideShowBackground", &Self::SlideShowBackground).Default(clBlack),
    prop("SelectOnClick", &Self::SelectOnClick).Default(false),
    prop("OpenLastFile", &Self::OpenLastFile).Default(true),
    prop("CenterImage", &Self::CenterImage).Default(false),
    prop("TempLoc", &Self::TempLoc),
    prop("PreferedFolder", &Self::PreferedFolder),
    prop("PreferedRoot", &Self::PreferedRoot),
    prop("SlideShowLoop", &Self::SlideShowLoop).Default(true),
    prop("SlideShowEffect", &Self::SlideShowEffect).Default(127),
    prop("SlideShowEffectSetting", &Self::SlideShowEffectSetting).Default(teOne),
    prop("SlideShowCaptions", &Self::SlideShowCaptions).Default(true),
    prop("SlideShowCaptionsFont", &Self::SlideShowCaptionsFont, &Self::SetSlideShowCaptionsFont),
    prop("SlideShowCaptionsColor", &Self::SlideShowCaptionsColor).Default(clNavy),
    prop("SlideShowCaptionsPosition", &Self::SlideShowCaptionsPosition).Default(olLowerCentered),
    prop("SlideShowCaptionsType", &Self::SlideShowCaptionsType).Default(ctCaption),
    prop("SlideShowCropToRatio", &Self::SlideShowCropToRatio).Default(false),
    prop("ThumbBackColor", &Self::ThumbBackColor).Default(0xEAEAEA),
    prop("ImageBackColor", &Self::ImageBackColor).Default(0x4A4A4A),
    prop("CollectionBackColor", &Self::CollectionBackColor).Default(clWindow),
    prop("ThumbShowCatalogInd", &Self::ThumbShowCatalogInd).Default(true),
    prop("ThumbShowMenuInd", &Self::ThumbShowMenuInd).Default(true),
    prop("ThumbShowDateInd", &Self::ThumbShowDateInd).Default(true),
    prop("ThumbShowSpeakerInd", &Self::ThumbShowSpeakerInd).Default(true),
    prop("ThumbShowPreviewInd", &Self::ThumbShowPreviewInd).Default(true),
    prop("ThumbShowVersionInd", &Self::ThumbShowVersionInd).Default(true),
    prop("ThumbShowPreviewPaused", &Self::ThumbShowPreviewPaused).Default(false),
    prop("ThumbShowOnlineInd", &Self::ThumbShowOnlineInd).Default(true),
    prop("ThumbCreateExifOrientated", &Self::ThumbCreateExifOrientated).Default(true),
    prop("ThumbShape", &Self::ThumbShape).Default(bsRounded),
    prop("ThumbShowInfoTip", &Self::ThumbShowInfoTip).Default(false),
    prop("ThumbSpotReading", &Self::ThumbSpotReading).Default(false),
    prop("ThumbBufferToCatalog", &Self::ThumbBufferToCatalog).Default(true),
    prop("DeleteToTrashBin", &Self::DeleteToTrashBin).Default(true),
    prop("ConfirmDelete", &Self::ConfirmDelete).Default(true),
    prop("JPGHotReading", &Self::JPGHotReading).Default(true),
    prop("ThumbShapeSelected", &Self::ThumbShapeSelected).Default(bsRectangle),
    prop("ThumbFrame", &Self::ThumbFrame).Default(false),
    prop("PersonalName", &Self::PersonalName),
    prop("PersonalEMail", &Self::PersonalEMail),
    prop("PersonalWebSite", &Self::PersonalWebSite),
    prop("PersonalCompany", &Self::PersonalCompany),
    prop("PersonalPhone", &Self::PersonalPhone),
    prop("PersonalAddress", &Self::PersonalAddress),
    prop("PersonalNotes", &Self::PersonalNotes, &Self::SetPersonalNotes),
    prop("MeasurementSystem", &Self::MeasurementSystem).Default(msEnglish),
    prop("UseAntiAliasing", &Self::UseAntiAliasing).Default(true),
    prop("CatalogShowBestStar", &Self::CatalogShowBestStar).Default(false),
    prop("CatalogShowSubs", &Self::CatalogShowSubs).Default(false),
    prop("CatalogStoreAsIPTC", &Self::CatalogStoreAsIPTC).Default(false),
    prop("CatalogAutoStoreExif", &Self::CatalogAutoStoreExif).Default(false),
    prop("CatalogAutoStoreIPTC", &Self::CatalogAutoStoreIPTC).Default(false),
    prop("CatalogAutoStoreLabel", &Self::CatalogAutoStoreLabel).Default(false),
    prop("CatalogAutoStoreExt", &Self::CatalogAutoStoreExt).Default(false),
    prop("CatalogAutoTimeline", &Self::CatalogAutoTimeline).Default(false),
    prop("CatalogAutoExifList", &Self::CatalogAutoExifList, &Self::SetCatalogAutoExifList),
    prop("CatalogAutoIPTCList", &Self::CatalogAutoIPTCList, &Self::SetCatalogAutoIPTCList),
    prop("CatalogAutoLabelList", &Self::CatalogAutoLabelList, &Self::SetCatalogAutoLabelList),
    prop("CatalogAutoExtList", &Self::CatalogAutoExtList, &Self::SetCatalogAutoExtList),
    prop("CatalogShowCount", &Self::CatalogShowCount).Default(false),
    prop("CatalogShowQualified", &Self::CatalogShowQualified).Default(false),
    prop("CatalogStoreMetaForOffline", &Self::CatalogStoreMetaForOffline).Default(false),
    prop("UseMAPI", &Self::UseMAPI).Default(true),
    prop("SMTPServerName", &Self::SMTPServerName),
    prop("SMTPPort", &Self::SMTPPort).Default(25),
    prop("SMTPLogon", &Self::SMTPLogon).Default(false),
    prop("SMTPUserName", &Self::SMTPUserName),
    prop("SMTPPassword", &Self::SMTPPassword, &Self::SetSMTPPassword),
    prop("StoreAsIPTC", &Self::StoreAsIPTC).Default(true),
    prop("MouseScroll", &Self::MouseScroll).Default(sbZoom),
    prop("UseMonitorICS", &Self::UseMonitorICS).Default(true),
    prop("ICSMonitorSettings", &Self::ICSMonitorSettings, &Self::SetICSMonitorSettings),
    prop("UsePrinterICS", &Self::UsePrinterICS).Default(true),
    prop("ICSPrinterSettings", &Self::ICSPrinterSettings, &Self::SetICSPrinterSettings),
    prop("CatalogFolders", &Self::CatalogFolders, &Self::SetCatalogFolders),
    prop("FavoriteFolders", &Self::FavoriteFolders, &Self::SetFavoriteFolders),
    prop("FastRAWLoading", &Self::FastRAWLoading).Default(true),
    prop("RecursiveReadLevels", &Self::RecursiveReadLevels).Default(2),
    prop("SaveAsFileMask", &Self::SaveAsFileMask),
    prop("SlideShowManual", &Self::SlideShowManual).Default(false),
    prop("ShowUpFolder", &Self::ShowUpFolder).Default(true),
    prop("MediumImageWidth", &Self::MediumImageWidth).Default(640),
    prop("UseReadAhead", &Self::UseReadAhead),
    prop("AllowRAWMetaWriting", &Self::AllowRAWMetaWriting).Default(false),
    prop("ThumbHighlightColor", &Self::ThumbHighlightColor),
    prop("ThumbHighlightTextColor", &Self::ThumbHighlightTextColor),
    prop("ThumbBorderColor", &Self::ThumbBorderColor))

TOptions::TOptions(TCollection* Collection)
    : TXOMObject(Collection),
      TempLoc(QDir::tempPath()),
      UseReadAhead(PhysicalMemory() > ReadAheadMemory),
      FSlideShowCaptionsFont(new TFont),
      FICSMonitorSettings(NewObject<TICSSettings>(nullptr)),
      FICSPrinterSettings(NewObject<TICSSettings>(nullptr))
{
    // The loop variable refers to the pointer itself, so the array is filled. This must precede
    // the SetList calls, which reach the lists through FLists.
    for (TStringList*& list : FLists) list = NewObject<TStringList>();
    FSlideShowCaptionsFont->Name = QStringLiteral("Arial");
    FSlideShowCaptionsFont->SetSize(10);
    FSlideShowCaptionsFont->Color = clWhite;
    FSlideShowCaptionsFont->Style = {fsBold};
    CatalogAutoExifList()->SetList({QStringLiteral("Model"), QStringLiteral("ISOSpeedRatings")});
    CatalogAutoIPTCList()->SetList({QStringLiteral("City")});
    CatalogAutoExtList()->SetList(SupportedExtentions);
    // The order matters: text and border colours are computed from the highlight colour set just
    // before. This happens once, so a later change of CollectionBackColor does not update the
    // three.
    ThumbHighlightColor = GetMatchingColors(CollectionBackColor)[3];
    ThumbHighlightTextColor = GetMatchingColors(ThumbHighlightColor)[3];
    ThumbBorderColor = ColorInvert(ThumbHighlightColor);
}

TOptions::~TOptions()
{
    Free(FICSPrinterSettings);
    Free(FICSMonitorSettings);
    for (TStringList* list : FLists) Free(list);
    delete FSlideShowCaptionsFont;
}

void TOptions::Assign(TPersistent* Source)
{
    TXOMObject::Assign(Source);
    // A null source or one of another class fails the cast and leaves the flag alone. Copying does
    // not touch the secret: SMTPPassword reads as empty, and its setter ignores empty text.
    if (auto* src = dynamic_cast<TOptions*>(Source)) NewCatalogLocation = src->NewCatalogLocation;
}

QString TOptions::ParseMask(const QString& Text)
{
    // Without an expander the text passes through, but its end is still trimmed. The loop takes
    // off one CR LF pair at a time, so two at the end both go; a lone LF stays.
    QString result = MacroExpander() ? MacroExpander()(*this, Text) : Text;
    while (result.endsWith(QLatin1String("\r\n"))) result.chop(2);
    return result;
}

QString TOptions::SMTPPasswordKey() const
{
    // Server " Mail " with user "U1" gives "SMTP/mail/U1": case and outer spaces of the server do
    // not matter, those of the user name do. Both go into one arg call, so a "%2" inside the
    // server name is not taken for a placeholder. A changed key format would leave secrets already
    // stored out of reach.
    return QStringLiteral("SMTP/%1/%2").arg(SMTPServerName.trimmed().toLower(), SMTPUserName);
}

QString TOptions::SMTPPasswordDecoded() const
{
    // A missing entry reads as an empty password, so a caller cannot tell the two apart.
    return SecretStore()->ReadSecret(SMTPPasswordKey()).value_or(QString());
}

// Writes under the key of the moment: a later switch to another server or user does not move the
// secret along.
void TOptions::SetSMTPPasswordDecoded(const QString& Value) { SecretStore()->WriteSecret(SMTPPasswordKey(), Value); }

void TOptions::SetSMTPPassword(const QString& Value)
{
    // The getter's empty text comes back here when options are copied or reloaded, and it must not
    // overwrite the stored secret.
    if (Value.isEmpty()) return;
    // The scrambled form is a text of bytes, stored in the system code page.
    QString plain;
    // The first attempt turns the text into its code page bytes and gives each byte one character
    // from 0 to 255. Only if that fails is the text tried as it stands. When both fail, nothing is
    // written and a secret already stored remains.
    if (!TryDecodeString(QString::fromLatin1(AnsiBytesFromText(Value)), plain) && !TryDecodeString(Value, plain)) {
        qCWarning(lcModel) << "The stored SMTP password is no scrambled form; it is dropped";
        return;
    }
    // Catching the store's error here lets the loading of the other options go on; a direct call
    // of SetSMTPPasswordDecoded passes the same error to its caller.
    try {
        SetSMTPPasswordDecoded(plain);
    } catch (const ESecretStoreError& e) {
        qCWarning(lcModel) << "The stored SMTP password could not be moved into the secret store:" << e.Message();
    }
}

}  // namespace brs
