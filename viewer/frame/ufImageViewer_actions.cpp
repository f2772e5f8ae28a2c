/*
 * Describes the commands of an image viewer as static tables and works out, for a given viewer
 * state, which of them are enabled, visible, bound to keys or given a hint. The effect table and
 * the crop-to-ratio table are built on first use and merged into the full command list, which also
 * supplies the fixed shortcuts. The update function then takes a state snapshot and returns a
 * fresh map keyed by command name, remembering nothing between calls. Names are the only link
 * between tables, handlers and results, so a spelling must match in all of them.
 */
#include "ufImageViewer_actions.h"

#include "foundation/settings/omPublic_translate.h"

namespace brs {

namespace {

using L = TImageViewerActionList;
// There are two number sequences, each starting at 1: this one, and the one for the editing groups
// below. Editing commands that belong to no group, such as undo and crop, use the plain "3.
// Editing".
constexpr const char* Navigation = "1. Navigation";
constexpr const char* Operations = "2. Operations";
constexpr const char* Editing = "3. Editing";
constexpr const char* Viewing = "4. Viewing";
constexpr const char* Annotating = "5. Annotations";
// The categories of the editing commands.
constexpr const char* BasicAuto = "1. Basic & Auto Operations";
constexpr const char* Rotation = "2. Rotation";
constexpr const char* Conversions = "3. Conversions";
constexpr const char* Enhancements = "4. Enhancements";
constexpr const char* Sizing = "5. Sizing & Cropping";
constexpr const char* Marking = "6. Captions, Frames and Marking";
constexpr const char* Advanced = "7. Advanced";
constexpr const char* Audio = "8. Audio Comments";

}  // namespace

// Ties each effect command to its effect kind. Both the command list and the state update loop
// over these rows, so a row added here is defined and enabled without further code. The two
// rotations are the exception: both loops skip them by kind, because they are listed and updated
// by hand, and their rows here serve only to link name and kind.
const std::vector<TImageViewerEffectRow>& ImageViewerEffectRows()
{
    // Built once on the first call and kept until the program ends, so callers may hold on to the
    // returned reference.
    static const std::vector<TImageViewerEffectRow> rows = {
        {"actIncBrightness", "&Brightness...", efBrightness, "", BasicAuto},
        {"actIncContrast", "&Contrast...", efContrast, "", BasicAuto},
        {"actGamma", "&Gamma Correction...", efGamma, "", BasicAuto},
        {"actLighten", "&Lighten", efLighten, "", BasicAuto},
        {"actFillFlash", "&Fill Flash...", efFillFlash, "F", BasicAuto},
        {"actDarkenBackground", "&Darken Background...", efDarkenBackground, "", BasicAuto},
        {"actAutoColorCorrection", "Auto &Color Correction...", efAutoColorCorrection, "", BasicAuto},
        {"actEnrichShadow", "&Enrich Shadows...", efEnrichShadow, "", Enhancements},
        {"actHighKey", "&High Key Filter...", efHighKey, "", Enhancements},
        {"actGlamour", "&Glamour...", efGlamour, "", Enhancements},
        {"actEnhContrast", "Auto Enhance Contrast", efEnhContrast, "", BasicAuto},
        {"actRotateRight", "Rotate Image &Right", efRotateRight, "", Rotation},
        {"actRotateLeft", "Rotate Image &Left", efRotateLeft, "", Rotation},
        {"actFreeRotate", "&Free Rotate...", efRotateFree, "", Rotation},
        {"actFlipHoriz", "Flip &Horizontal", efFlipHorizontal, "", Rotation},
        {"actFlipVert", "&Flip &Vertical", efFlipVertical, "", Rotation},
        {"actSharpen", "&Sharpen Image...", efSharpen, "", Enhancements},
        {"actDynamicSharpen", "&Dynamic Sharpen...", efDynamicSharpen, "", Enhancements},
        {"actSmooth", "&Smooth Image...", efSmooth, "", Enhancements},
        {"actGaussianBlur", "Gaussian Blur...", efGaussianBlur, "", Enhancements},
        {"actGray", "Convert to &Black / White...", efGray, "B", Conversions},
        {"actSephia", "Convert to &Sepia / Duotone...", efSephia, "", Conversions},
        {"actColorBalance", "&Color Balance...", efColorCorrection, "", BasicAuto},
        {"actFrameImage", "Fr&ame Image...", efFrame, "Alt+F", Marking},
        {"actIncSaturation", "&Saturation...", efSaturate, "", BasicAuto},
        {"actAutoFix", "&Auto Fix", efAutoFix, "", BasicAuto},
        {"actEmboss", "&Emboss", efEmboss, "", Conversions},
        {"actPolarize", "&Polarize...", efPolarize, "", Enhancements},
        {"actNegative", "&Negative Colors", efNegative, "", Conversions},
        {"actAutoLevels", "&Auto Levels...", efAutoLevels, "L", BasicAuto},
        {"actDeNoise", "&Noise Removal...", efDenoise, "", Enhancements},
        {"actAddNoise", "&Add Noise...", efAddNoise, "", Advanced},
        {"actFilmGrain", "&Film Grain...", efFilmGrain, "", Advanced},
        {"actCanvasSize", "&Change Canvas Size...", efCanvasSize, "", Sizing},
        {"actCaptions", "&Caption Titles...", efCaption, "", Marking},
        {"actWatermarks", "&Watermarks...", efWatermark, "", Marking},
    };
    return rows;
}

// Derives the rows from CropRatios instead of listing them, so a new ratio there becomes a command
// here, in the same order. The command name comes from the ratio's effect kind, while the caption
// is composed from the ratio text.
const std::vector<TCropToRatioRow>& CropToRatioRows()
{
    // One command per ratio of the kinds' ratio table, named by its kind's row.
    static const std::vector<TCropToRatioRow> rows = [] {
        // The rows keep plain pointers into these byte arrays, so the arrays must outlive the
        // lambda; as a local vector they would leave each caption dangling. Being finished before
        // the outer static, they are also destroyed after it.
        static std::vector<QByteArray> captions;
        std::vector<TCropToRatioRow> rows;
        for (const TCropRatio& ratio : CropRatios) {
            // A Ratio text of "4:3" would give the caption "&Crop to 4:3...".
            captions.push_back(QByteArray("&Crop to ") + ratio.Ratio + "...");
            // The lookup result is used at once, so each Effect in CropRatios needs an entry among
            // the effect kinds. The caption stays null until the loop below fills it in.
            rows.push_back({FindEffectKind(ratio.Effect)->ViewerCommand, nullptr, ratio.WidthPart, ratio.HeightPart});
        }
        // Pointers are taken only now that captions has its final size, because an earlier
        // push_back could have relocated its elements. Index i matches in both vectors since each
        // ratio pushed one entry to each.
        for (size_t i = 0; i < rows.size(); ++i) rows[i].Caption = captions[i].constData();
        return rows;
    }();
    return rows;
}

// The complete command list: first the hand-written rows by group, then the effects, then the crop
// ratios. Building it triggers the building of the other two tables, which do not refer back to
// it.
const std::vector<TImageViewerActionRow>& ImageViewerActionDefs()
{
    static const std::vector<TImageViewerActionRow> rows = [] {
    // The texts of a row are name, caption, a longer description and the fixed shortcuts, with
    // alternatives parted by semicolons. Keys that depend on focus or state are left out here and
    // supplied by UpdateImageViewerActions, which is why actDeleteImage has no shortcut although
    // it can get Del.
    std::vector<TImageViewerActionRow> rows = {
        // alImage: viewing and file commands.
        {{{"actFirstImage", "&First Image", "", "Ctrl+Home"}, Navigation}, L::Image},
        {{{"actPreviousImage", "&Previous Image", "", "Ctrl+PgUp;PgUp;Alt+P"}, Navigation}, L::Image},
        {{{"actNextImage", "&Next Image", "", "Ctrl+PgDown;PgDown;Alt+N"}, Navigation}, L::Image},
        {{{"actLastImage", "&Last Image", "", "Ctrl+End"}, Navigation}, L::Image},
        {{{"actDeleteImage", "&Delete Image", "", ""}, Operations}, L::Image},
        {{{"actEMailImage", "&E-Mail Image", "", ""}, Operations}, L::Image},
        {{{"actPrintImage", "&Print Image", "", ""}, Operations}, L::Image},
        {{{"actConvertImageAs", "Save Changes &As...", "save as / convert to different image file type...", ""},
          Operations},
         L::Image},
        {{{"actSetAsWallPaper", "Set as Desktop &Wall Paper", "", ""}, Operations}, L::Image},
        {{{"actRAWConversion", "&RAW Conversion", "convert the RAW image...", "Ctrl+Shift+R"}, Operations}, L::Image},
        {{{"actCatalogSelected", "&Catalog Selected", "", "F6"}, Operations}, L::Image},
        {{{"actViewFullScreen", "View Image Full &Screen", "", ""}, Viewing}, L::Image},
        {{{"actViewFull", "View Image &Full-Size", "", ""}, Viewing}, L::Image},
        {{{"actViewBest", "View Image &Best", "", ""}, Viewing}, L::Image},
        {{{"actZoomIn", "Zoom &In", "", ""}, Viewing}, L::Image},
        {{{"actZoomOut", "Zoom &Out", "", ""}, Viewing}, L::Image},
        {{{"actZoomToSelection", "&Zoom to Selection", "", ""}, Viewing}, L::Image},
        {{{"actCloseFullScreen", "Close the full Screen View", "", "Esc"}, Viewing}, L::Image},
        {{{"actCloseImageViewer", "&Close Image Viewer", "", ""}, Viewing}, L::Image},
        {{{"actToggleBars", "Toggle Editing Bar in Image Viewer", "", "Ctrl+Alt+M"}, Viewing}, L::Image},
        {{{"actViewZoomWindow", "View/Hide &Zoom Window", "", "Alt+Z"}, Viewing}, L::Image},
        {{{"actViewSharpened", "View &Sharpened", "", "Ctrl+Q"}, Viewing}, L::Image},
        {{{"actViewExif", "View/Hide &EXIF", "", ""}, Viewing}, L::Image},
        {{{"actViewHistogram", "View/Hide &Histogram", "", ""}, Viewing}, L::Image},
        {{{"actViewCatalogTree", "View/Hide &Catalog Tree", "", ""}, Viewing}, L::Image},
        // alImageEffects: the editing commands the enabling rules name.
        {{{"actEffectSave", "&Save Changes", "", "Ctrl+S"}, Editing}, L::Effects},
        {{{"actUndo", "&Undo", "", "Ctrl+Z"}, Editing}, L::Effects},
        {{{"actRedo", "&Redo", "", "Ctrl+Alt+Z"}, Editing}, L::Effects},
        {{{"actRotateRight", "Rotate Image &Right", "", ""}, Rotation}, L::Effects},
        {{{"actRotateLeft", "Rotate Image &Left", "", ""}, Rotation}, L::Effects},
        {{{"actCrop", "&Crop", "", ""}, Editing}, L::Effects},
        {{{"actCopyToClipboard", "&Copy Image To Clipboard", "", "Ctrl+C;Ctrl+Ins"}, Editing}, L::Effects},
        {{{"actPasteFromClipboard", "&Paste Clipboard Image", "", "Ctrl+V;Shift+Ins"}, Editing}, L::Effects},
        {{{"actPlayAudio", "&Play Audio Comments", "listen to the attached sound comments..", ""}, Audio}, L::Effects},
        {{{"actRecordAudio", "&Record Audio Comments", "record a new sound comment...", ""}, Audio}, L::Effects},
        {{{"actRemoveAudio", "&Remove Audio Comments", "", ""}, Audio}, L::Effects},
        {{{"actMousePanTool", "Mouse &Pan Tool", "", ""}, Editing}, L::Effects},
        {{{"actSelectionTool", "&Selection Tool", "", ""}, Editing}, L::Effects},
        {{{"actRedEye", "&Red Eye Removal...", "", ""}, Enhancements}, L::Effects},
        {{{"actStraightenHorizon", "Straighten &Horizon...", "", ""}, Rotation}, L::Effects},
        {{{"actResize", "Resize Im&age...", "", "Ctrl+R"}, Sizing}, L::Effects},
        {{{"actFullCropMode", "&Full Crop Mode", "", "Shift+Alt+F"}, Sizing}, L::Effects},
        {{{"actSelectiveCropMode", "&Selective Crop Mode", "", "Shift+Alt+S"}, Sizing}, L::Effects},
        {{{"actDynamicRange", "&Dynamic Range (DRI)...",
           "dynamic range: combine an over exposed and under exposed image to a new image...", ""},
          Advanced},
         L::Effects},
        // alAnnotations.
        {{{"actAnnotations", "&Annotations", "", ""}, Annotating}, L::Annotations},
        {{{"actAnnotationCaption", "&Caption...", "", ""}, Annotating}, L::Annotations},
        {{{"actAnnotationNote", "&Note...", "", ""}, Annotating}, L::Annotations},
        {{{"actAnnotationRectangle", "&Rectangle...", "", ""}, Annotating}, L::Annotations},
        {{{"actAnnotationImage", "&Image...", "", ""}, Annotating}, L::Annotations},
        {{{"actAnnotationLine", "&Line", "", ""}, Annotating}, L::Annotations},
        {{{"actApplyAnnotations", "Apply Annotations", "", ""}, Annotating}, L::Annotations},
    };
    // The effect commands and the crop-to-ratio commands join the editing commands.
    for (const TImageViewerEffectRow& e : ImageViewerEffectRows()) {
        // Without this test both names would be in the list twice. Their Alt+Right and Alt+Left
        // come from the state update, not from a row.
        if (e.Kind == efRotateRight || e.Kind == efRotateLeft) continue;  // listed above with their keys
        // Effects keep their own category and have no longer description.
        rows.push_back({{{e.Name, e.Caption, "", e.Shortcut}, e.Category}, L::Effects});
    }
    // The ratio commands all go under sizing and carry no shortcut.
    for (const TCropToRatioRow& c : CropToRatioRows()) rows.push_back({{{c.Name, c.Caption, "", ""}, Sizing}, L::Effects});
    return rows;
    }();
    return rows;
}

namespace {

using TKeys = QList<QKeySequence>;

// The fixed shortcuts of the named command.
TKeys Fixed(const char* Name)
{
    // Stops at the first row with that name. The update joins the result with its conditional
    // keys, so that giving actNextImage the Right key does not lose PgDown and the other fixed
    // ones.
    for (const TImageViewerActionRow& row : ImageViewerActionDefs())
        if (qstrcmp(row.Action.Def.Name, Name) == 0) return FixedShortcuts(row.Action.Def);
    // An unknown name yields no keys, so a misspelling silently leaves just the conditional ones.
    return {};
}

// Turns each text into one key sequence, keeping the order given. Unlike the shortcut texts in the
// tables, each entry here holds a single shortcut, not a list parted by semicolons.
TKeys Keys(std::initializer_list<const char*> Texts)
{
    TKeys keys;
    // PortableText reads key names such as "Del" and "Ctrl" the same way whatever the user's
    // language; the native format could expect translated names.
    for (const char* text : Texts) keys << QKeySequence::fromString(QString::fromLatin1(text), QKeySequence::PortableText);
    return keys;
}

// The keys when Condition holds, else none.
TKeys KeysIf(bool Condition, std::initializer_list<const char*> Texts) { return Condition ? Keys(Texts) : TKeys(); }

// The commands of the editing bar that need nothing but a shown image.
const char* const ImageOnlyCommands[] = {"actMousePanTool", "actSetAsWallPaper", "actSelectionTool", "actRedEye",
                                         "actStraightenHorizon", "actResize", "actFullCropMode",
                                         "actSelectiveCropMode", "actDynamicRange"};
// The annotation commands, each requiring the one before it.
const char* const AnnotationChain[] = {"actAnnotationCaption", "actAnnotationNote", "actAnnotationRectangle",
                                       "actAnnotationImage", "actAnnotationLine", "actApplyAnnotations"};

}  // namespace

// Computes the state of all commands from St alone and starts from an empty map, so nothing
// carries over from an earlier update. Fields that are not assigned here keep the defaults of
// TImageViewerActionState.
TImageViewerActionStates UpdateImageViewerActions(const TImageViewerState& St)
{
    TImageViewerActionStates out;
    // A command is enabled when its condition holds and it has a handler.
    auto set = [&](const char* Name, bool Condition) -> TImageViewerActionState& {
        // Creates the entry on first use. The returned reference points into the map, so finish
        // with it before the next call of set, which may insert another entry and move this one.
        TImageViewerActionState& a = out[QString::fromLatin1(Name)];
        a.Enabled = Condition && St.Handlers.contains(QString::fromLatin1(Name));
        return a;
    };
    const bool img = St.Image;
    // Bare keys such as Z, A and Left are handed out below only while the viewer has the focus. As
    // active shortcuts they would otherwise swallow the same key typed into another control.
    const bool foc = St.Focused;

    {
        // The key follows a.Enabled rather than the condition, so Del is also released when the
        // command has no handler.
        TImageViewerActionState& a = set("actDeleteImage", img && foc && St.Delete);
        a.Shortcuts = KeysIf(a.Enabled, {"Del"});
    }
    {
        // Visibility asks for less than enabling: without an image the command can still be shown,
        // but disabled and without its F4 key.
        TImageViewerActionState& a = set("actEMailImage", img && St.OnMailImages && St.Read && St.Visible);
        a.Visible = St.OnMailImages && St.Read;
        a.Shortcuts = KeysIf(a.Enabled, {"F4"});
    }
    {
        // Follows the same pattern as mailing, with the print callback deciding whether the
        // command appears.
        TImageViewerActionState& a = set("actPrintImage", img && St.OnPrintImages && St.Read && St.Visible);
        a.Visible = St.OnPrintImages && St.Read;
        a.Shortcuts = KeysIf(a.Enabled, {"Ctrl+P"});
    }
    set("actConvertImageAs", img && St.Write);
    set("actViewFullScreen", img && !St.FullScreen).Shortcuts = KeysIf(foc, {"Alt+Return"});
    set("actViewFull", img && St.FitToPage).Shortcuts = KeysIf(foc, {"Z"});
    set("actViewBest", img && !St.FitToPage).Shortcuts = KeysIf(foc, {"A"});

    // Moving through images needs a collection and a visible viewer. With Count 3, Index 0 allows
    // next and last only, Index 1 allows all four, and Index 2 allows previous and first only.
    // With Count 1 all four are disabled, since 0 < 0 and 0 > 0 both fail.
    const bool inList = img && St.InCollection && St.Visible;
    set("actNextImage", inList && St.Index < St.Count - 1).Shortcuts = Fixed("actNextImage") + KeysIf(foc, {"Right"});
    set("actLastImage", inList && St.Index < St.Count - 1);
    set("actPreviousImage", inList && St.Index > 0).Shortcuts = Fixed("actPreviousImage") + KeysIf(foc, {"Left"});
    set("actFirstImage", inList && St.Index > 0);

    // The caption bar is no command: its row always counts as handled.
    out[QString::fromLatin1(CaptionBarRow)].Visible = St.Catalog && !St.FullScreen;
    set("actCatalogSelected", false).Visible = false;
    set("actCloseFullScreen", St.FullScreen).Visible = St.FullScreen;
    // These three need OnCommand in addition to an image and a handler.
    for (const char* name : {"actViewExif", "actViewHistogram", "actViewCatalogTree"}) set(name, img && St.OnCommand);
    {
        // No image is required, so an empty viewer can be closed too. In full screen the command
        // stays visible but disabled and gives up Esc, which is the fixed key of
        // actCloseFullScreen; holding it in both would make the key ambiguous. Backspace also
        // works when the surrounding frame has the focus.
        TImageViewerActionState& a = set("actCloseImageViewer", St.OnCloseRequest && !St.FullScreen);
        a.Visible = St.OnCloseRequest;
        a.Shortcuts = KeysIf(!St.FullScreen, {"Esc"}) + KeysIf(foc || St.FrameFocused, {"Backspace"});
    }
    {
        // Hidden rather than shown disabled when the image is not RAW or there is no handler.
        TImageViewerActionState& a = set("actRAWConversion", img && St.IsRaw);
        a.Visible = a.Enabled;
    }
    set("actEffectSave", img && St.CanUndo && St.Write);
    {
        // An UndoHint of "Crop" gives "undo: Crop" in English; only the leading word is passed to
        // TranslateText here. CanUndo also governs actEffectSave, so both are disabled once
        // nothing is left to undo.
        TImageViewerActionState& a = set("actUndo", img && St.CanUndo);
        a.Hint = a.Enabled ? TranslateText(QStringLiteral("undo")) + QStringLiteral(": ") + St.UndoHint : QString();
    }
    {
        // The hint is emptied when disabled, so the text of an earlier step does not linger.
        TImageViewerActionState& a = set("actRedo", img && St.CanRedo);
        a.Hint = a.Enabled ? TranslateText(QStringLiteral("redo")) + QStringLiteral(": ") + St.RedoHint : QString();
    }
    set("actRotateRight", img).Shortcuts = KeysIf(foc, {"Alt+Right"});
    set("actRotateLeft", img).Shortcuts = KeysIf(foc, {"Alt+Left"});
    // No "Shift+=": X11 reports the "+" press (Shift and "=" on many layouts) as both "+" and "Shift+=",
    // and one command carrying both is an ambiguous shortcut that does nothing.
    set("actZoomIn", img).Shortcuts = KeysIf(foc, {"+", "="});
    set("actZoomOut", img).Shortcuts = KeysIf(foc, {"-", "Shift+-"});
    set("actCrop", img && St.Selection);
    set("actZoomToSelection", img && St.Selection);
    set("actCopyToClipboard", img && St.Read);
    set("actPasteFromClipboard", img && St.ClipboardHasPicture);
    set("actPlayAudio", img && St.HasWave);
    set("actRecordAudio", img && St.MediumPresent && St.Write);
    set("actRemoveAudio", img && St.HasWave && St.MediumPresent && !St.ReadOnly && St.Delete);
    set("actAnnotations", false);
    // Holds the Enabled result of the preceding command. It starts false, in line with
    // actAnnotations just above, and false passes from link to link, so all six commands of the
    // chain come out disabled. Because Enabled is carried on and not the bare condition, a missing
    // handler also breaks the chain.
    bool before = false;
    for (const char* name : AnnotationChain) before = set(name, before && St.AnnotationTool).Enabled;
    set("actToggleBars", img && St.Visible);
    for (const char* name : ImageOnlyCommands) set(name, img);
    // Effects ask for an image but not for write access, which is checked for saving, converting
    // and recording audio instead.
    for (const TImageViewerEffectRow& e : ImageViewerEffectRows())
        if (e.Kind != efRotateRight && e.Kind != efRotateLeft) set(e.Name, img);
    // Names come from the table, so a new ratio needs no change here.
    for (const TCropToRatioRow& c : CropToRatioRows()) set(c.Name, img);
    for (const char* name : {"actViewZoomWindow", "actViewSharpened"}) set(name, img);
    // By now each command of ImageViewerActionDefs has an entry, plus the caption bar row. A
    // command added by hand to that list needs its own set call or a place in one of the name
    // arrays above; otherwise it is missing from the result.
    return out;
}

}  // namespace brs
