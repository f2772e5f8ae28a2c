// The effect processor's colour-profile conversion and its overlays: frames, captions, watermarks, the
// red-eye dialog and blending a layer.
#include "uEffectProcessor.h"

#include "model/uWallSched_Effects.h"
#include "model/uWallSched_Files.h"

#include "foundation/settings/omPublic_translate.h"

#include <QFileInfo>
#include <utility>

namespace brs {

namespace {

// The file variables of a record's macros, for captions while the macro engine is not installed.
QString ExpandFileVariables(TImageItem& Item, const QString& Text)
{
    const QFileInfo file(Item.FileName);
    QString path = file.path();
    // QFileInfo gives "." as the path of a bare name such as "photo.jpg", which would show up as a
    // stray dot in the caption. A name that itself begins with a dot, such as "./photo.jpg", keeps
    // it.
    if (path == QLatin1String(".") && !Item.FileName.startsWith(QLatin1Char('.'))) path.clear();
    QString result = Text;
    result.replace(QStringLiteral("%FilePath"), path, Qt::CaseInsensitive);
    // Only the last suffix is cut off: "trip.day1.jpg" gives "trip.day1" here and "jpg" for the
    // extension.
    result.replace(QStringLiteral("%FileName"), file.completeBaseName(), Qt::CaseInsensitive);
    result.replace(QStringLiteral("%FileExtension"), file.suffix().trimmed(), Qt::CaseInsensitive);
    return result;
}

// Being a function-local static, the factory is built on first use and can be set from other
// static initialisers.
TRedEyeDialogFactory& RedEyeDialogFactory()
{
    static TRedEyeDialogFactory factory;
    return factory;
}

}  // namespace

// Returns the previous factory, so a caller can put it back later. An empty factory switches the
// dialog off.
TRedEyeDialogFactory SetRedEyeDialogFactory(TRedEyeDialogFactory Factory)
{
    return std::exchange(RedEyeDialogFactory(), std::move(Factory));
}

// ---- Colour profile -------------------------------------------------------------------------------------

void TEffectProcessor::EffectICSColors(TImageItem* Item, TICSSettings* Settings, QString& SourceProfile,
                                       QString& TargetProfile, bool Swap)
{
    // Held to the end of the method, so conversions run one at a time; being recursive, the lock
    // lets the same thread enter again.
    const std::lock_guard<std::recursive_mutex> lock(ColorConversionLock());
    BeginEffect(Item, efICSColors);
    // The work goes on with a copy of the settings, leaving the caller's object as it was.
    TOwnedPtr<TICSSettings> settings(NewObject<TICSSettings>(nullptr));
    settings->Assign(Settings);

    QString source = settings->SourceICSFile;
    QString target = settings->TargetICSFile;
    QByteArray embedded;
    if (settings->AutoInputProfile) {
        // The embedded profile travels in memory; no profile file is written.
        embedded = TICSTransform::EmbeddedProfile(Item->MetadataFileName());
        // Without an embedded profile the Exif colour space decides: sBW and sRGB select the sRGB
        // file, AdobeRGB the Adobe one. Any other value keeps the source file from the settings.
        if (embedded.isEmpty()) {
            const QString space = Item->ExifValue(QStringLiteral("ColorSpace")).trimmed();
            if (space.compare(QLatin1String("sBW"), Qt::CaseInsensitive) == 0 ||
                space.compare(QLatin1String("sRGB"), Qt::CaseInsensitive) == 0)
                source = sRGBICMFile;
            else if (space.compare(QLatin1String("AdobeRGB"), Qt::CaseInsensitive) == 0)
                source = AdobeICMFile;
        }
    }
    // The swap must follow the detection above, so that a source found through Exif becomes the
    // target.
    if (Swap) {
        std::swap(source, target);
        embedded.clear();  // an embedded profile is only ever a source
    }

    TICSTransform t;
    t.OnProgress = OnProgress;
    t.SourceICSFile = source;
    t.SourceProfileData = embedded;
    t.TargetICSFile = target;
    t.Intent = settings->Intent;
    t.WBCompensation = settings->WBCompensation;
    t.NoTransForm = settings->NoTransForm;
    t.Precalculation = settings->Precalculation;
    t.InputFormat = settings->InputFormat;
    t.OutputFormat = settings->OutputFormat;
    t.LastError = t.Convert(Item->Graphic());
    // Convert reports failure as text. Throwing here leaves both profile names of the caller unset
    // and skips the after-effect step.
    if (!t.LastError.isEmpty()) throw Exception(t.LastError);

    SourceProfile = embedded.isEmpty() ? source
                                       : GetICSProfileDescriptionOfData(embedded, TranslateText(QStringLiteral("Embedded profile")));
    TargetProfile = target;
    AfterEffect(Item);
}

// ---- Overlays ---------------------------------------------------------------------------------------------

void TEffectProcessor::EffectFrame(TImageItem* Item, TFrameDesign* Design, TOptions* FrameOptions)
{
    const auto& frame = EffectHooks().Frame;
    // A missing hook throws even when there is no design; a missing design returns quietly. Both
    // checks come before the undo step.
    if (!frame)
        throw Exception(TranslateText(QStringLiteral("The effect \"%1\" is not available")).arg(EffectHint(efFrame)));
    if (!Design) return;
    BeginEffect(Item, efFrame);
    // The hook reads the unframed picture while it draws into a separate one, which is assigned
    // back afterwards.
    TDibGraphic result;
    frame(*Design, *Item->Graphic(), result, FrameOptions ? *FrameOptions : *Options(), Item, OnProgress);
    AssignKeepingResolution(Item, &result);
    AfterEffect(Item);
}

void TEffectProcessor::EffectCaption(TImageItem* Item, TImageCaption* Caption)
{
    BeginEffect(Item, efCaption);
    if (Caption) Caption->AddCaption(Item->Graphic());
    AfterEffect(Item);
}

void TEffectProcessor::EffectCaptions(TImageItem* Item, TImageCaptions* Captions, TOptions* CaptionOptions)
{
    BeginEffect(Item, efCaption);
    TOwnedPtr<TOptions> temporary;
    TOptions* options = CaptionOptions;
    // A caller without options gets a fresh TOptions for this call, not the processor's own; the
    // owning pointer frees it at the end.
    if (!options) {
        temporary.reset(NewObject<TOptions>(nullptr));
        options = temporary.get();
    }
    QStringList cache;  // the record's macro values, shared by the captions of this call
    const auto& macros = EffectHooks().ImageMacros;
    for (int i = 0; Captions && i < Captions->Count(); ++i) {
        TImageCaption* caption = Captions->Items(i);
        if (!caption->Enabled) continue;
        // The expanded text goes into a copy, so the caption itself keeps its macros and can be
        // expanded anew for the next picture.
        TOwnedPtr<TImageCaption> scratch(NewObject<TImageCaption>(nullptr));
        scratch->Assign(caption);
        QString text = caption->CaptionText()->Text();
        // The record's expansion holds the options' values already; its inserted values are not expanded again.
        text = macros ? macros(*Item, text, options, cache) : options->ParseMask(ExpandFileVariables(*Item, text));
        scratch->CaptionText()->SetText(text);
        scratch->AddCaption(Item->Graphic());
    }
    AfterEffect(Item);
}

void TEffectProcessor::EffectWatermarks(TImageItem* Item, TImageWatermarks* Watermarks)
{
    BeginEffect(Item, efWatermark);
    // Watermarks are applied in list order, each over the result of the one before. A null list
    // draws nothing, yet the undo and after-effect steps still run.
    for (int i = 0; Watermarks && i < Watermarks->Count(); ++i) {
        TOwnedPtr<TImageWatermark> scratch(NewObject<TImageWatermark>(nullptr));
        scratch->Assign(Watermarks->Items(i));
        scratch->ApplyTo(Item->Graphic());
    }
    AfterEffect(Item);
}

void TEffectProcessor::EffectRedEye(TImageItem* Item, TDibGraphic* Bitmap, bool& Accepted)
{
    // Set first, so the caller reads false on every path except a dialog closed with OK.
    Accepted = false;
    if (!Item) return;
    const TRedEyeDialogFactory& factory = RedEyeDialogFactory();
    if (factory && Bitmap) {
        if (std::unique_ptr<IRedEyeDialog> dialog = factory()) {
            // The dialog edits its own copy; Bitmap changes only after OK, and the undo step is
            // taken just before that.
            dialog->GetGraphic()->Assign(Bitmap);
            Accepted = dialog->ShowModal() == mrOk;
            if (Accepted) {
                BeginEffect(Item, efRedEye);
                Bitmap->Assign(dialog->GetGraphic());
            }
        }
    }
    // Reached after a cancelled or unavailable dialog too, so listeners must not take the event as
    // proof of a change.
    AfterEffect(Item);
}

// Takes no undo step and runs no after-effect step: a caller that wants them has to provide them
// around this call. The item's graphic is changed in place.
void TEffectProcessor::EffectBlend(TImageItem* Item, TDibGraphic* Layer, uint8_t BlendMode, TColor KeyColor, int Opacity)
{
    TBlender blender;
    blender.OnProgress = OnProgress;
    blender.BlendInto(BlendMode, Item->Graphic(), Layer, Item->Graphic(), Opacity, 7, KeyColor, NoColor);
}

}  // namespace brs
