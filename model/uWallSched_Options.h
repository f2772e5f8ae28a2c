// The program options an image model holds: thumbnails and their look, JPEG qualities, slide-show
// defaults, personal data for macros, catalogue behaviour and lists, mail settings, colour management for
// monitor and printer, folder lists, the save-as file mask and a few switches. The SMTP password lives in
// the secret store, never in the options' stored form.
#pragma once

#include "uWallSched_Settings.h"

#include "foundation/settings/Fonts.h"

#include <functional>

namespace brs {

BRS_ENUM(TTransitionEffectSetting, teNone, teOne, teOneRandom, teRandom)
BRS_ENUM(TOffSetLocation, olUpperLeft, olLowerLeft, olUpperRight, olLowerRight, olCentered, olUpperCentered,
         olLowerCentered)
BRS_ENUM(TCaptionType, ctCaption, ctDescription, ctCaptionDesc, ctExif, ctAll, ctNone)
BRS_ENUM(TBorderStyle, bsRounded, bsRectangle, bsEllipse, bsNone)
BRS_ENUM(TMeasurementSystem, msEnglish, msMetrics)
BRS_ENUM(TMouseScrollBehaviour, sbZoom, sbBrowse)

class TOptions;

// The machine's total physical memory in bytes (sysconf unless a probe is set, for tests).
uint64_t PhysicalMemory();
std::function<uint64_t()> SetPhysicalMemoryProbe(std::function<uint64_t()> Probe);  // an empty probe restores sysconf
// Expands the macros of a text for the options; the macro engine installs itself here (the text is
// returned unchanged until then).
using TOptionsMacroExpander = std::function<QString(TOptions& Options, const QString& Text)>;
TOptionsMacroExpander SetOptionsMacroExpander(TOptionsMacroExpander Expander);

class TOptions : public TXOMObject {
    BRS_CLASS(TOptions, TXOMObject)
public:
    // The key of the SMTP password in the secret store: the server and the user it belongs to, so that a
    // model naming another server never reads this user's password.
    QString SMTPPasswordKey() const;

    explicit TOptions(TCollection* Collection = nullptr);
    ~TOptions() override;
    // The published values and identity, and NewCatalogLocation of a TOptions.
    void Assign(TPersistent* Source) override;

    // The text with its macros expanded, without trailing CR LF pairs.
    QString ParseMask(const QString& Text);
    // The SMTP password, read from and written to the secret store (ESecretStoreError when it fails).
    QString SMTPPasswordDecoded() const;
    void SetSMTPPasswordDecoded(const QString& Value);
    // The stored form of the password: always empty. A value read from an older model (the scrambled
    // password) moves into the secret store.
    QString SMTPPassword() const { return QString(); }
    void SetSMTPPassword(const QString& Value);

    TFont* SlideShowCaptionsFont() const { return FSlideShowCaptionsFont; }
    void SetSlideShowCaptionsFont(TFont* Value) { FSlideShowCaptionsFont->Assign(Value); }
    TStringList* PersonalNotes() const { return FLists[0]; }
    TStringList* CatalogAutoExifList() const { return FLists[1]; }
    TStringList* CatalogAutoIPTCList() const { return FLists[2]; }
    TStringList* CatalogAutoLabelList() const { return FLists[3]; }
    TStringList* CatalogAutoExtList() const { return FLists[4]; }
    TStringList* CatalogFolders() const { return FLists[5]; }
    TStringList* FavoriteFolders() const { return FLists[6]; }
    void SetPersonalNotes(TStringList* Value) { FLists[0]->Assign(Value); }
    void SetCatalogAutoExifList(TStringList* Value) { FLists[1]->Assign(Value); }
    void SetCatalogAutoIPTCList(TStringList* Value) { FLists[2]->Assign(Value); }
    void SetCatalogAutoLabelList(TStringList* Value) { FLists[3]->Assign(Value); }
    void SetCatalogAutoExtList(TStringList* Value) { FLists[4]->Assign(Value); }
    void SetCatalogFolders(TStringList* Value) { FLists[5]->Assign(Value); }
    void SetFavoriteFolders(TStringList* Value) { FLists[6]->Assign(Value); }
    TICSSettings* ICSMonitorSettings() const { return FICSMonitorSettings; }
    void SetICSMonitorSettings(TICSSettings* Value) { FICSMonitorSettings->Assign(Value); }
    TICSSettings* ICSPrinterSettings() const { return FICSPrinterSettings; }
    void SetICSPrinterSettings(TICSSettings* Value) { FICSPrinterSettings->Assign(Value); }

    int ThumbSize = 160;
    int ThumbSpacing = 20;
    int ThumbSpacingY = 20;
    int InnerThumbSpacing = 10;
    int MiniThumbSize = 32;
    int JPGQuality = 85;
    int JPGSaveQuality = 98;
    int ThumbQuality = 85;
    bool LeaveFootprint = true;
    int SlideShowSpeed = 5;
    bool SlideShowTimeCritical = false;
    TColor SlideShowBackground = clBlack;
    bool SelectOnClick = false;
    bool OpenLastFile = true;
    bool CenterImage = false;
    QString TempLoc;
    QString PreferedFolder;
    QString PreferedRoot;
    bool SlideShowLoop = true;
    int SlideShowEffect = 127;
    TTransitionEffectSetting SlideShowEffectSetting = teOne;
    bool SlideShowCaptions = true;
    TColor SlideShowCaptionsColor = clNavy;
    TOffSetLocation SlideShowCaptionsPosition = olLowerCentered;
    TCaptionType SlideShowCaptionsType = ctCaption;
    bool SlideShowCropToRatio = false;
    TColor ThumbBackColor = TColor(0xEAEAEA);
    TColor ImageBackColor = TColor(0x4A4A4A);
    TColor CollectionBackColor = clWindow;
    bool ThumbShowCatalogInd = true;
    bool ThumbShowMenuInd = true;
    bool ThumbShowDateInd = true;
    bool ThumbShowSpeakerInd = true;
    bool ThumbShowPreviewInd = true;
    bool ThumbShowVersionInd = true;
    bool ThumbShowPreviewPaused = false;
    bool ThumbShowOnlineInd = true;
    bool ThumbCreateExifOrientated = true;
    TBorderStyle ThumbShape = bsRounded;
    bool ThumbShowInfoTip = false;
    bool ThumbSpotReading = false;
    bool ThumbBufferToCatalog = true;
    bool DeleteToTrashBin = true;
    bool ConfirmDelete = true;
    bool JPGHotReading = true;
    TBorderStyle ThumbShapeSelected = bsRectangle;
    bool ThumbFrame = false;
    QString PersonalName;
    QString PersonalEMail;
    QString PersonalWebSite;
    QString PersonalCompany;
    QString PersonalPhone;
    QString PersonalAddress;
    TMeasurementSystem MeasurementSystem = msEnglish;
    bool UseAntiAliasing = true;
    bool CatalogShowBestStar = false;
    bool CatalogShowSubs = false;
    bool CatalogStoreAsIPTC = false;
    bool CatalogAutoStoreExif = false;
    bool CatalogAutoStoreIPTC = false;
    bool CatalogAutoStoreLabel = false;
    bool CatalogAutoStoreExt = false;
    bool CatalogAutoTimeline = false;
    bool CatalogShowCount = false;
    bool CatalogShowQualified = false;
    bool CatalogStoreMetaForOffline = false;
    bool UseMAPI = true;  // stored only
    QString SMTPServerName;
    int SMTPPort = 25;
    bool SMTPLogon = false;
    QString SMTPUserName;
    bool StoreAsIPTC = true;
    TMouseScrollBehaviour MouseScroll = sbZoom;
    bool UseMonitorICS = true;
    bool UsePrinterICS = true;
    bool FastRAWLoading = true;
    int RecursiveReadLevels = 2;
    QString SaveAsFileMask =
        QStringLiteral("%FilePath\\Edited\\%FileName (#system:yyyy-#system:mm-#system:dd).%FileExtension");
    bool SlideShowManual = false;
    bool ShowUpFolder = true;
    int MediumImageWidth = 640;
    bool UseReadAhead;  // the machine has more than 384 MB of memory
    bool AllowRAWMetaWriting = false;
    TColor ThumbHighlightColor;      // derived from CollectionBackColor at construction
    TColor ThumbHighlightTextColor;  // derived from ThumbHighlightColor
    TColor ThumbBorderColor;         // ThumbHighlightColor inverted
    bool NewCatalogLocation = false;  // run-time only; copied by Assign, not stored

private:
    TFont* FSlideShowCaptionsFont;
    TStringList* FLists[7];
    TICSSettings* FICSMonitorSettings;
    TICSSettings* FICSPrinterSettings;
};

}  // namespace brs
