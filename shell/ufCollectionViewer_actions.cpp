/*
 * Holds the viewer's command table and decides, from a snapshot of the viewer's state, how each
 * command it covers appears. The table supplies names, captions, hints and fixed shortcuts, and
 * FixedShortcuts turns the shortcut text into key sequences. UpdateActions builds a new map keyed
 * by the same names, so a name must be spelled alike in the table, the handler set and the
 * decision. It touches no widget and keeps nothing between calls. Inside it the order of rows
 * matters, because two later rows read the enabled state of earlier ones.
 */
#include "ufCollectionViewer_actions.h"

namespace brs {

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference and the character pointers in it. Captions are stored untranslated, with "&" before
// the mnemonic letter.
const std::vector<TViewerActionDef>& ViewerActionDefs()
{
    static const std::vector<TViewerActionDef> defs = {
        {"actUpdateThumbs", "&Update Thumbs", "", "Ctrl+T"},
        {"actMailSelected", "&Mail Selected Images", "", ""},
        {"actPrintSelected", "Pr&int Selected Images", "", ""},
        {"actCopySelected", "&Copy Selected Items", "", "Ctrl+C"},
        {"actCutSelected", "&Cut Selected Items", "", "Ctrl+X"},
        {"actDeleteSelected", "&Delete Selected Images", "", ""},
        {"actUpdateThumb", "&Update Selected Thumbs", "", "F8"},
        {"actRotateSelectedRight", "&Rotate Selected Images Right (lossless)", "", "Ctrl+R;Ctrl+Alt+Right"},
        {"actRotateSelectedLeft", "&Rotate Selected Images Left (lossless)", "", "Ctrl+L;Ctrl+Alt+Left"},
        {"actFreeRotate", "&Free Rotate", "", ""},
        {"actResizeSelected", "&Resize Selected Images", "", ""},
        {"actPasteSelected", "Paste", "", "Ctrl+V"},
        {"actSelectAll", "&Select All Images", "", "Ctrl+A"},
        {"actDeSelectAll", "&Deselect All Images", "", "Ctrl+D"},
        {"actInvertSelection", "&Invert Selection", "", ""},
        {"actScriptSelected", "&Script Selected Images", "", "F9"},
        {"actBatchSelected", "&Batch the Selected Images", "", ""},
        {"actAddImagesFromDisk", "&Add Images from Disk", "", ""},
        {"actPublishSelected", "Publish Selec&ted Images to the Web", "", "Ctrl+Alt+H"},
        {"actOpenImage", "&Open", "", ""},
        {"actOpenWith", "&Open With", "", "Ctrl+Return"},
        {"actImageProps", "Show Image Details", "", "Alt+Return"},
        {"actCatalogSelected", "&Catalog Selected Images", "", "F6"},
        {"actSearchInCatalog", "&Search in Catalog...", "", "Ctrl+Alt+F"},
        {"actBurnToCD", "&Backup to CD or DVD", "", "Ctrl+B"},
        {"actCreateSubCollection", "&Create Sub Collection", "create a collection within the active collection...",
         ""},
        {"actRenameSubCollection", "&Rename Sub Collection", "change the current sub collection's name...", ""},
        {"actDeleteSubCollection", "&Delete Sub Collection", "remove this sub collection...", ""},
        {"actRefresh", "&Refresh", "", "F5"},
        {"actBackToParent", "&Back to Parent Collection...", "", "Ctrl+U"},
        {"actAddFolderAsSubCollection", "&Add Folder as new Sub Collection", "", ""},
        {"actAddFolderToCatalog", "&Add Folder or Disk to Catalog", "", ""},
        {"actCreateCollectionFromSelected", "&Create a new collection from the selected images", "", ""},
        {"actAddSelectedToCollection", "&Add Selected Images to Existing Collection", "", ""},
        {"actRemoveFromCatalog", "&Remove Selected Images from Catalog", "", ""},
        {"actCatStoreSelectedToXMP", "&Store Catalog Info to XMP/IPTC for Selected Images", "", ""},
        {"actCatReadSelectedFromXMP", "&Read XMP/IPTC to Catalog for Selected Images", "", ""},
        {"actBackToGallery", "&Back to Higher Level", "", "Backspace"},
        {"actConvertTosRGB", "Con&vert Selected Images to sRGB", "", "Ctrl+Alt+R"},
        {"actVersionDetection", "&Version Detection Wizard", "", "Ctrl+Alt+V"},
        {"actViewToggle", "Change &View", "change view as follows: thumbs -> list -> details...", ""},
        {"actViewThumbs", "&Thumbnails", "", ""},
        {"actViewList", "&List", "", ""},
        {"actViewReport", "&Details", "", ""},
        {"actSortByImageName", "&Sort by Image Caption", "", ""},
        {"actSortByDate", "&Sort by File Date/Time", "", ""},
        {"actSortBySize", "&Sort by Size", "", ""},
        {"actSortByImageSize", "&Sort by Image Dimension", "", ""},
        {"actSortByLocation", "&Sort by Location", "", ""},
        {"actSortByPhotoDate", "&Sort by Photo Date/Time", "", ""},
        {"actSortByRating", "&Sort by Rating", "", ""},
        {"actSortByCataloged", "&Sort by Cataloged (Y/N)", "", ""},
        {"actSortByFileName", "&Sort by File Name", "", ""},
        {"actSortNone", "&No Sorting", "", ""},
        {"actSelected", "(De)&Select", "", ""},
        {"actRename", "&Rename Caption", "", ""},
        {"actRenameOriginal", "Rename Or&iginal File", "", "Ctrl+F2"},
        {"actRedate", "&Redate selected images", "", "Ctrl+Shift+F2"},
        {"actExportIPTC", "&Export IPTC Info for Selected Images to File", "", ""},
        {"actShowExif", "&Show/Hide Exif Info", "", "Ctrl+E"},
        {"actShowHistogram", "&Show/Hide Histogram", "", "Shift+Alt+I"},
        {"actShowVersions", "&Show Registered Versions of this Image", "", "F7"},
        {"actClassifySelected", "&Classify Manager", "", "Ctrl+M"},
    };
    return defs;
}

QList<QKeySequence> FixedShortcuts(const TViewerActionDef& Def)
{
    QList<QKeySequence> keys;
    // "Ctrl+R;Ctrl+Alt+Right" gives two sequences, in that order. Skipping blank parts makes a
    // definition without shortcuts yield an empty list instead of a list with an empty sequence.
    // The portable form keeps the parsing independent of the platform and the user's language.
    for (const QString& text : QString::fromLatin1(Def.Shortcuts).split(QLatin1Char(';'), Qt::SkipEmptyParts))
        keys << QKeySequence::fromString(text, QKeySequence::PortableText);
    return keys;
}

namespace {

// Gives a braced list a type, since a bare one cannot stand as a branch of the conditional
// expressions below.
QList<QKeySequence> Keys(std::initializer_list<QKeySequence> List) { return QList<QKeySequence>(List); }

// The collection sort of each sort command.
const std::pair<const char*, TCollectionSort> SortCommands[] = {
    {"actSortByImageName", csImageName}, {"actSortByDate", csDate},           {"actSortBySize", csSize},
    {"actSortByImageSize", csImageSize}, {"actSortByLocation", csLocation},   {"actSortByPhotoDate", csPhotoDate},
    {"actSortByRating", csRating},       {"actSortByCataloged", csCataloged}, {"actSortByFileName", csFileName},
    {"actSortNone", csNone},
};

}  // namespace

// Starts from an empty map on each call, so no row can inherit anything from an earlier decision.
// Rows that leave the shortcuts unset keep the fixed ones from the table; a row that sets them,
// even to an empty list, replaces what the action carries.
TActionStates UpdateActions(const TViewerState& St)
{
    TActionStates out;
    // A command is enabled when its condition holds and it has a handler.
    auto set = [&](const char* Name, bool Condition) -> TActionState& {
        // Creates the entry with its defaults: visible, with no opinion on check mark, shortcuts
        // or caption. The reference is good only until the next insertion, which may rehash the
        // map, so each row finishes with it before the next call of set.
        TActionState& a = out[QString::fromLatin1(Name)];
        a.Enabled = Condition && St.Handlers.contains(QString::fromLatin1(Name));
        return a;
    };
    // Reads a row decided earlier. A name not yet decided reads as disabled, so the row asked
    // about must stay above the row that asks.
    auto enabled = [&](const char* Name) { return out.value(QString::fromLatin1(Name)).Enabled; };
    const bool s = St.S;
    const bool vis = St.Vis;
    // Compared only with zero. With M = 0 and MS = 1 the sum is 1, so copy, cut and the thumb
    // update accept marked sub-collections alone, while rows that test M need a marked image.
    const int marked = St.M + St.MS;

    set("actUpdateThumbs", s && (St.N >= 1 || St.HasSubCollections) && vis && St.CatW);
    {
        TActionState& a = set("actMailSelected", s && vis && St.OnMailImages && St.ImgR);
        // The key is given up while the command is disabled. An empty list is needed for that, as
        // an unset one would leave F4 in place.
        a.Shortcuts = a.Enabled ? Keys({QKeySequence(Qt::Key_F4)}) : QList<QKeySequence>();
        // Visibility ignores the shown collection: with the hook and the read right present, the
        // command stays in view but disabled when nothing is shown.
        a.Visible = St.OnMailImages && St.ImgR;
    }
    {
        TActionState& a = set("actPrintSelected", s && vis && St.OnPrintImages && St.ImgR);
        a.Shortcuts = a.Enabled ? Keys({QKeySequence(Qt::CTRL | Qt::Key_P)}) : QList<QKeySequence>();
        a.Visible = St.OnPrintImages && St.ImgR;
    }
    set("actCopySelected", s && marked > 0 && vis && St.ImgR);
    set("actCutSelected", s && marked > 0 && vis && !St.FromCat && St.ImgD);
    {
        // Needs the list's focus and no caption being edited, so that the Delete key stays with
        // the text editor during a rename.
        TActionState& a = set("actDeleteSelected", s && St.M > 0 && vis && St.Foc && !St.Ed && St.ImgD);
        // In a catalogue collection the catalogue's delete right is needed on top of the image
        // right. Testing Enabled first keeps the handler condition: this line can only withdraw
        // the command. The shortcut is chosen after it, so ImgD without CatD also drops the Delete
        // key.
        if (a.Enabled && St.FromCat) a.Enabled = St.CatD;
        a.Shortcuts = a.Enabled ? Keys({QKeySequence(Qt::Key_Delete)}) : QList<QKeySequence>();
    }
    set("actUpdateThumb", s && marked > 0 && vis && St.Foc && St.CatW);
    // These work on images only, so marked sub-collections do not enable them.
    for (const char* name : {"actRotateSelectedRight", "actRotateSelectedLeft", "actFreeRotate", "actResizeSelected"})
        set(name, s && St.M > 0 && vis && St.ImgW);
    {
        TActionState& a = set("actPasteSelected", s && vis && St.ImgW && St.ClipboardHasPaste);
        // Pasting into a catalogue collection also takes the catalogue's write right; elsewhere
        // the image right is enough.
        if (a.Enabled && St.FromCat) a.Enabled = St.CatW;
    }
    set("actSelectAll", s && St.N > 0 && vis);
    set("actDeSelectAll", s);
    set("actInvertSelection", s && St.M > 0 && vis);
    set("actScriptSelected", s && St.M > 0 && vis && St.ImgR);
    set("actBatchSelected", s && vis && St.ImgW);
    set("actAddImagesFromDisk", s && !St.FromDisk && St.ImgW);
    set("actPublishSelected", s && St.M > 0 && vis && St.OnPublishImages && St.ImgR).Visible = St.OnPublishImages;
    {
        // Each kind of focused item needs its own hook. With a sub-collection focused and only the
        // image hook assigned, the command is disabled but still visible, since either hook is
        // enough to show it.
        TActionState& a = set("actOpenImage", (St.FI && vis && !St.Ed && St.OnOpenImageRequest && St.ImgR) ||
                                                  (St.FC && vis && !St.Ed && St.OnOpenCollectionRequest && St.ImgR));
        a.Visible = St.OnOpenImageRequest || St.OnOpenCollectionRequest;
        // The keys follow the focus alone, not the enabled state, so Return and Enter are released
        // as soon as the focus leaves the list.
        a.Shortcuts = St.Foc ? Keys({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)})
                             : QList<QKeySequence>();
    }
    {
        // Alt+Enter on the main keys always; on the keypad only while the list has the focus.
        TActionState& a = set("actImageProps", (St.FI || St.FC) && vis && !St.Ed);
        // This list replaces the table's "Alt+Return", so both branches have to repeat that key.
        a.Shortcuts = St.Foc ? Keys({QKeySequence(Qt::ALT | Qt::Key_Return), QKeySequence(Qt::ALT | Qt::Key_Enter)})
                             : Keys({QKeySequence(Qt::ALT | Qt::Key_Return)});
    }
    set("actCatalogSelected", St.Cat && s && St.M > 0 && St.ImgR).Visible = St.Cat && St.OnOpenCatalogTree;
    set("actSearchInCatalog", St.Cat && St.CatHasItems && St.ImgR).Visible = St.Cat;
    set("actBurnToCD", s && St.ImgR);
    {
        TActionState& a = set("actCreateSubCollection", s && !St.FromCat && St.OnOpenCollectionRequest && St.ImgW);
        // Hidden instead of greyed when unavailable, which includes having no handler. The delete
        // row below takes its visibility from this result, so this row must come first.
        a.Visible = a.Enabled;
    }
    set("actRenameSubCollection", s && St.ImgW).Visible = s;
    set("actDeleteSubCollection", s && St.ImgD).Visible = enabled("actCreateSubCollection");
    set("actRefresh", s && St.Foc);
    {
        TActionState& a = set("actBackToParent", s && St.Foc && St.Up && !St.Ed);
        a.Visible = a.Enabled;
    }
    {
        TActionState& a = set("actAddFolderAsSubCollection",
                              s && !St.FromDisk && !St.FromCat && St.OnOpenCollectionRequest && St.ImgW);
        a.Visible = a.Enabled;
    }
    set("actAddFolderToCatalog", s && St.FromCat && St.Cat && St.OnOpenCollectionRequest && St.CatW &&
                                     St.CatTargetAllowed)
        .Visible = s && St.FromCat && St.Cat;
    {
        TActionState& a = set("actCreateCollectionFromSelected", s && St.M > 0 && St.OnCreateCollection);
        a.Visible = a.Enabled;
    }
    {
        TActionState& a = set("actAddSelectedToCollection", St.ModelAttached && s && St.M > 0 && St.OnCommand);
        a.Visible = a.Enabled;
    }
    {
        TActionState& a = set("actRemoveFromCatalog", St.Cat && s && St.FromCat && St.CatD);
        a.Visible = a.Enabled;
    }
    {
        // Must precede the row that reads XMP into the catalogue, which is shown exactly when this
        // one is enabled.
        TActionState& a = set("actCatStoreSelectedToXMP", St.Cat && s && St.ImgW);
        a.Visible = a.Enabled;
    }
    set("actCatReadSelectedFromXMP", St.Cat && s && St.ImgW).Visible = enabled("actCatStoreSelectedToXMP");
    set("actBackToGallery", s && !St.Ed && St.OnCommand && St.Foc && St.Up).Visible = St.OnCommand;
    set("actConvertTosRGB", s && St.M > 0 && vis && St.Foc && !St.Ed && St.ImgW);
    set("actVersionDetection", St.Cat && vis && St.Foc && !St.Ed && St.CatW).Visible = St.Cat && St.ImgR;
    set("actViewToggle", s);
    set("actViewThumbs", s).Checked = St.ViewStyle == vsIcon;
    set("actViewList", s).Checked = St.ViewStyle == vsList;
    set("actViewReport", s).Checked = St.ViewStyle == vsReport;
    for (const auto& [name, key] : SortCommands) {
        // Sorting by rating or cataloged state needs an attached catalogue; without one these two
        // are disabled and hidden, while the other sorts stay visible.
        const bool needsCatalog = key == csRating || key == csCataloged;
        TActionState& a = set(name, s && St.N > 0 && (!needsCatalog || St.Cat));
        if (needsCatalog) a.Visible = St.Cat;
        // "No Sorting" is checked only while a collection is shown, because csNone is also the
        // initial value of LastSort. The others compare with LastSort alone: with csDate and no
        // collection, the date sort is checked though disabled.
        a.Checked = key == csNone ? s && St.LastSort == csNone : St.LastSort == key;
    }
    {
        TActionState& a = set("actSelected", St.FI);
        // Set before the caption, which dereferences it. A focused, marked image gives a check
        // mark and "&Deselect"; with no image focused it is unchecked and reads "&Select".
        a.Checked = St.FI && St.FocusedMarked;
        a.Caption = *a.Checked ? QStringLiteral("&Deselect") : QStringLiteral("&Select");
    }
    set("actRename", (St.FI || s) && St.ImgW).Shortcuts =
        St.Foc ? Keys({QKeySequence(Qt::Key_F2)}) : QList<QKeySequence>();
    set("actRenameOriginal", St.FI && St.ImgW);
    set("actRedate", St.FI && St.ImgW);
    set("actExportIPTC", St.FI && St.M > 0 && St.ImgR).Visible = St.IPTCTagSelection;
    set("actShowExif", St.FI && St.OnCommand && St.ImgR).Visible = St.OnCommand;
    set("actShowHistogram", St.FI && St.OnCommand && St.ImgR).Visible = St.OnCommand;
    set("actShowVersions", St.Cat && St.FI).Visible = St.Cat;
    set("actClassifySelected", St.Cat && St.ClassifyAvailable && St.ImgW).Visible = St.ClassifyAvailable;
    // actOpenWith is in the table but has no row here, so the result holds no entry for it and its
    // action keeps its state.
    return out;
}

}  // namespace brs
