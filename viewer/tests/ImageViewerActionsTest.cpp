// The image viewer frame's enabling decision, row by row: each command at the edge of each of its
// conditions, its visibility, its shortcuts with and without the focus, and the undo and redo hints.
#include "viewer/frame/ufImageViewer_actions.h"

#include <QKeySequence>
#include <functional>
#include <gtest/gtest.h>

namespace brs {
namespace {

// Everything allowed: an image in the middle of a collection, focused, every right, hook and handler.
TImageViewerState Open()
{
    // FullScreen, ReadOnly, FitToPage and FrameFocused are not set here and keep the defaults of
    // TImageViewerState. A test that depends on one of them sets it itself.
    TImageViewerState s;
    s.Image = s.Focused = s.Visible = s.Read = s.Write = s.Delete = s.Catalog = true;
    s.CanUndo = s.CanRedo = s.Selection = s.ClipboardHasPicture = s.InCollection = true;
    // Index counts from 0, so 5 of 12 leaves pictures on both sides and the next, last, previous
    // and first commands all start enabled. A value of 0 or 11 would switch one pair off before a
    // case has changed anything.
    s.Index = 5;
    s.Count = 12;
    s.IsRaw = s.HasWave = s.MediumPresent = true;
    s.AnnotationTool = true;
    s.OnMailImages = s.OnPrintImages = s.OnCommand = s.OnCloseRequest = true;
    // The names come from the action table itself, so a command added there gets its handler here
    // too. Without this line the checks that expect an enabled command would fail, as a command
    // without a handler stays off.
    for (const TImageViewerActionRow& row : ImageViewerActionDefs()) s.Handlers.insert(QString::fromLatin1(row.Action.Def.Name));
    return s;
}

using TChange = std::function<void(TImageViewerState&)>;
// One row of the enabling table. Change is text for the failure message alone; Apply does the work
// on a state that starts from Open(). The two have to be kept in step by hand.
struct TEnablingCase {
    const char* Action;
    const char* Change;  // what the case takes away
    TChange Apply;
};

// The changes are named so that the tables below can list them and the tests can also call them
// directly. Each edits the given state in place, so calls on the same state add up, and a test
// that wants a single condition starts again from Open().
TChange NoImage = [](TImageViewerState& s) { s.Image = false; };
TChange NoFocus = [](TImageViewerState& s) { s.Focused = false; };
TChange Hidden = [](TImageViewerState& s) { s.Visible = false; };
TChange NoRead = [](TImageViewerState& s) { s.Read = false; };
TChange NoWrite = [](TImageViewerState& s) { s.Write = false; };
TChange NoDelete = [](TImageViewerState& s) { s.Delete = false; };
// Computed from the state's own Count: with 12 pictures Index becomes 11, the last one. It stays
// right if Open() gets another Count.
TChange AtEnd = [](TImageViewerState& s) { s.Index = s.Count - 1; };
TChange AtStart = [](TImageViewerState& s) { s.Index = 0; };
// Index and Count stay at 5 and 12, so a next or previous command that goes off does so because of
// the InCollection flag and not because of its position.
TChange Loose = [](TImageViewerState& s) { s.InCollection = false; };
// This one switches a flag on instead of taking something away, as ReadOnly does further down.
// Full screen disables some commands and is what enables actCloseFullScreen.
TChange FullScreen = [](TImageViewerState& s) { s.FullScreen = true; };
TChange NoUndo = [](TImageViewerState& s) { s.CanUndo = false; };
TChange NoRedo = [](TImageViewerState& s) { s.CanRedo = false; };
TChange NoBand = [](TImageViewerState& s) { s.Selection = false; };
TChange NoPicture = [](TImageViewerState& s) { s.ClipboardHasPicture = false; };
TChange NoWave = [](TImageViewerState& s) { s.HasWave = false; };
TChange NoMedium = [](TImageViewerState& s) { s.MediumPresent = false; };
TChange ReadOnly = [](TImageViewerState& s) { s.ReadOnly = true; };
TChange NotRaw = [](TImageViewerState& s) { s.IsRaw = false; };
TChange NoCommandHook = [](TImageViewerState& s) { s.OnCommand = false; };
TChange NoCloseHook = [](TImageViewerState& s) { s.OnCloseRequest = false; };
TChange NoMailHook = [](TImageViewerState& s) { s.OnMailImages = false; };
TChange NoPrintHook = [](TImageViewerState& s) { s.OnPrintImages = false; };
// FitToPage and Zoomed write opposite values to the same flag, so the later call wins when both
// are applied to one state.
TChange FitToPage = [](TImageViewerState& s) { s.FitToPage = true; };
TChange Zoomed = [](TImageViewerState& s) { s.FitToPage = false; };
TChange NoAnnotationTool = [](TImageViewerState& s) { s.AnnotationTool = false; };

// Each row: the command is enabled in Open() (with Zoomed or FitToPage applied first where the mode
// matters), and disabled once the change is made.
TEST(ImageViewerEnabling, EachConditionDisablesItsCommand)
{
    // Each row makes one change, so a failure points to a single condition. A command with several
    // conditions has a row for each: actRemoveAudio has five, for the image, the wave, the medium,
    // the read-only flag and the delete right.
    const TEnablingCase cases[] = {
        {"actDeleteImage", "image", NoImage}, {"actDeleteImage", "focus", NoFocus},
        {"actDeleteImage", "delete right", NoDelete},
        {"actEMailImage", "image", NoImage}, {"actEMailImage", "hook", NoMailHook},
        {"actEMailImage", "read right", NoRead}, {"actEMailImage", "visible", Hidden},
        {"actPrintImage", "image", NoImage}, {"actPrintImage", "hook", NoPrintHook},
        {"actPrintImage", "read right", NoRead}, {"actPrintImage", "visible", Hidden},
        {"actConvertImageAs", "image", NoImage}, {"actConvertImageAs", "write right", NoWrite},
        {"actViewFullScreen", "image", NoImage}, {"actViewFullScreen", "full screen", FullScreen},
        {"actViewFull", "image", NoImage}, {"actViewFull", "zoomed", Zoomed},
        {"actNextImage", "image", NoImage}, {"actNextImage", "at the end", AtEnd},
        {"actNextImage", "no collection", Loose}, {"actNextImage", "visible", Hidden},
        {"actLastImage", "at the end", AtEnd}, {"actLastImage", "visible", Hidden},
        {"actPreviousImage", "image", NoImage}, {"actPreviousImage", "at the start", AtStart},
        {"actPreviousImage", "no collection", Loose}, {"actPreviousImage", "visible", Hidden},
        {"actFirstImage", "at the start", AtStart}, {"actFirstImage", "visible", Hidden},
        {"actViewExif", "image", NoImage}, {"actViewExif", "hook", NoCommandHook},
        {"actViewHistogram", "image", NoImage}, {"actViewHistogram", "hook", NoCommandHook},
        {"actCloseImageViewer", "hook", NoCloseHook}, {"actCloseImageViewer", "full screen", FullScreen},
        {"actRAWConversion", "image", NoImage}, {"actRAWConversion", "not RAW", NotRaw},
        {"actEffectSave", "image", NoImage}, {"actEffectSave", "undo", NoUndo}, {"actEffectSave", "write right", NoWrite},
        {"actUndo", "image", NoImage}, {"actUndo", "undo", NoUndo},
        {"actRedo", "image", NoImage}, {"actRedo", "redo", NoRedo},
        {"actRotateRight", "image", NoImage}, {"actRotateLeft", "image", NoImage},
        {"actZoomIn", "image", NoImage}, {"actZoomOut", "image", NoImage},
        {"actCrop", "image", NoImage}, {"actCrop", "band", NoBand},
        {"actZoomToSelection", "image", NoImage}, {"actZoomToSelection", "band", NoBand},
        {"actCopyToClipboard", "image", NoImage}, {"actCopyToClipboard", "read right", NoRead},
        {"actPasteFromClipboard", "image", NoImage}, {"actPasteFromClipboard", "clipboard", NoPicture},
        {"actPlayAudio", "image", NoImage}, {"actPlayAudio", "wave", NoWave},
        {"actRecordAudio", "image", NoImage}, {"actRecordAudio", "medium", NoMedium},
        {"actRecordAudio", "write right", NoWrite},
        {"actRemoveAudio", "image", NoImage}, {"actRemoveAudio", "wave", NoWave},
        {"actRemoveAudio", "medium", NoMedium}, {"actRemoveAudio", "read-only", ReadOnly},
        {"actRemoveAudio", "delete right", NoDelete},
        {"actToggleBars", "image", NoImage}, {"actToggleBars", "visible", Hidden},
        {"actMousePanTool", "image", NoImage}, {"actSetAsWallPaper", "image", NoImage},
    };
    for (const TEnablingCase& c : cases) {
        const QString name = QString::fromLatin1(c.Action);
        TImageViewerState s = Open();
        // Full-Size is enabled while the picture is fitted to the page, so the flag has to be on
        // before its rows are tried. For {"actViewFull", "zoomed"} it starts true, the command is
        // enabled, then Zoomed clears it and the command must go off.
        s.FitToPage = name != QLatin1String("actViewBest");
        // The starting point is asserted first because a command that was already off would pass
        // the next check without proving anything about the condition. A failure here ends the
        // whole test, so the rows after it are not tried.
        ASSERT_TRUE(UpdateImageViewerActions(s).value(name).Enabled) << c.Action;
        c.Apply(s);
        EXPECT_FALSE(UpdateImageViewerActions(s).value(name).Enabled) << c.Action << " without " << c.Change;
        // Without its handler the command stays off.
        TImageViewerState bare = Open();
        // A fresh state is needed, since s already carries the row's change and would be disabled
        // for that reason. Here the missing handler is the one difference from the enabled
        // starting point.
        bare.FitToPage = name != QLatin1String("actViewBest");
        bare.Handlers.remove(name);
        EXPECT_FALSE(UpdateImageViewerActions(bare).value(name).Enabled) << c.Action << " without a handler";
    }
    // View Image Best is the other side of Full-Size.
    TImageViewerState s = Open();
    // The same state is switched from one mode to the other, so the mode flag alone decides
    // between the two results.
    Zoomed(s);
    EXPECT_TRUE(UpdateImageViewerActions(s).value("actViewBest").Enabled);
    FitToPage(s);
    EXPECT_FALSE(UpdateImageViewerActions(s).value("actViewBest").Enabled);
}

TEST(ImageViewerEnabling, CommandsThatStayOffAndTheAnnotationChain)
{
    // With every right, hook and handler granted, a command that is still off here is not waiting
    // for one of the conditions in Open(). The annotation commands stay off even though
    // AnnotationTool is set.
    TImageViewerState s = Open();
    const TImageViewerActionStates out = UpdateImageViewerActions(s);
    EXPECT_FALSE(out.value("actCatalogSelected").Enabled);
    EXPECT_FALSE(out.value("actCatalogSelected").Visible);
    for (const char* name : {"actAnnotations", "actAnnotationCaption", "actAnnotationNote", "actAnnotationRectangle",
                             "actAnnotationImage", "actAnnotationLine", "actApplyAnnotations"})
        EXPECT_FALSE(out.value(QString::fromLatin1(name)).Enabled) << name;
    // Taking the tool away must not turn the caption command on either, so it is off on both sides
    // of this flag.
    NoAnnotationTool(s);
    EXPECT_FALSE(UpdateImageViewerActions(s).value("actAnnotationCaption").Enabled);
}

TEST(ImageViewerEnabling, Visibility)
{
    // The field is called Row because CaptionBarRow is looked up in the same result as the
    // commands.
    struct TCase {
        const char* Row;
        // A nullptr in the table gives an empty function, which stands for Open() unchanged.
        // Calling an empty std::function throws, hence the test before the call in the loop.
        TChange Apply;
        bool Visible;
    };
    // Visible and Enabled are decided separately. Mail with Hidden, print with NoImage and
    // actCloseImageViewer with FullScreen are all disabled in the enabling table above, yet must
    // stay visible here. A missing hook or read right hides the mail command as well as disabling
    // it.
    const TCase cases[] = {
        {"actEMailImage", nullptr, true},
        {"actEMailImage", NoMailHook, false},
        {"actEMailImage", NoRead, false},
        {"actEMailImage", Hidden, true},
        {"actPrintImage", NoPrintHook, false},
        {"actPrintImage", NoImage, true},
        {"actCloseFullScreen", nullptr, false},
        {"actCloseFullScreen", FullScreen, true},
        {"actCloseImageViewer", FullScreen, true},
        {"actCloseImageViewer", NoCloseHook, false},
        {"actRAWConversion", nullptr, true},
        {"actRAWConversion", NotRaw, false},
        {CaptionBarRow, nullptr, true},
        {CaptionBarRow, FullScreen, false},
        {CaptionBarRow, [](TImageViewerState& s) { s.Catalog = false; }, false},
    };
    for (const TCase& c : cases) {
        TImageViewerState s = Open();
        if (c.Apply) c.Apply(s);
        EXPECT_EQ(UpdateImageViewerActions(s).value(QString::fromLatin1(c.Row)).Visible, c.Visible) << c.Row;
    }
    // The rows above check that this command becomes visible in full screen; this adds that it can
    // be used there too.
    TImageViewerState s = Open();
    FullScreen(s);
    EXPECT_TRUE(UpdateImageViewerActions(s).value("actCloseFullScreen").Enabled);
}

// Turns shortcuts into strings that compare and print easily. Portable text keeps names such as
// "Ctrl+PgDown" the same on every platform and in every language.
QStringList Texts(const std::optional<QList<QKeySequence>>& Keys)
{
    QStringList texts;
    // No value and an empty list both give an empty result, so the tests using this helper cannot
    // tell "no shortcuts decided" from "decided to have none".
    if (Keys)
        for (const QKeySequence& k : *Keys) texts << k.toString(QKeySequence::PortableText);
    return texts;
}

TEST(ImageViewerEnabling, ShortcutsFollowTheFocus)
{
    struct TCase {
        const char* Action;
        QStringList Focused;
        QStringList Unfocused;
    };
    // The lists are compared in order, so swapping two keys of a command fails. Next Image loses
    // just Right without the focus and keeps its other three keys. actViewFull and actViewBest
    // both expect their key in the same state, although the mode flag enables one of them at a
    // time: their keys follow the focus and not Enabled.
    const TCase cases[] = {
        {"actDeleteImage", {"Del"}, {}},
        {"actViewFullScreen", {"Alt+Return"}, {}},
        {"actViewFull", {"Z"}, {}},
        {"actViewBest", {"A"}, {}},
        {"actRotateRight", {"Alt+Right"}, {}},
        {"actRotateLeft", {"Alt+Left"}, {}},
        {"actZoomIn", {"+", "="}, {}},
        {"actZoomOut", {"-", "Shift+-"}, {}},
        {"actNextImage", {"Ctrl+PgDown", "PgDown", "Alt+N", "Right"}, {"Ctrl+PgDown", "PgDown", "Alt+N"}},
        {"actPreviousImage", {"Ctrl+PgUp", "PgUp", "Alt+P", "Left"}, {"Ctrl+PgUp", "PgUp", "Alt+P"}},
        {"actCloseImageViewer", {"Esc", "Backspace"}, {"Esc"}},
        {"actEMailImage", {"F4"}, {"F4"}},
        {"actPrintImage", {"Ctrl+P"}, {"Ctrl+P"}},
    };
    for (const TCase& c : cases) {
        TImageViewerState s = Open();
        EXPECT_EQ(Texts(UpdateImageViewerActions(s).value(c.Action).Shortcuts), c.Focused) << c.Action;
        NoFocus(s);
        // Delete Image needs the focus: without it, it is disabled and carries no key.
        EXPECT_EQ(Texts(UpdateImageViewerActions(s).value(c.Action).Shortcuts), c.Unfocused) << c.Action;
    }
    // Full screen counts as the focus for the decision's caller; Backspace also when the frame has the focus.
    TImageViewerState s = Open();
    // Focused is off and FrameFocused on, which is enough to bring back the Backspace that the
    // table above drops without the focus.
    NoFocus(s);
    s.FrameFocused = true;
    EXPECT_EQ(Texts(UpdateImageViewerActions(s).value("actCloseImageViewer").Shortcuts), QStringList({"Esc", "Backspace"}));
    // FrameFocused is still set from above. In full screen Esc is the fixed key of
    // actCloseFullScreen, so actCloseImageViewer gives it up and keeps Backspace, even though the
    // enabling table has it disabled there.
    FullScreen(s);
    EXPECT_EQ(Texts(UpdateImageViewerActions(s).value("actCloseImageViewer").Shortcuts), QStringList({"Backspace"}));
    // Disabled mail and print commands carry no key.
    s = Open();
    // The focus is still on, and the table above shows that F4 and Ctrl+P survive losing it, so
    // the empty lists come from the commands being disabled.
    Hidden(s);
    EXPECT_TRUE(Texts(UpdateImageViewerActions(s).value("actEMailImage").Shortcuts).isEmpty());
    EXPECT_TRUE(Texts(UpdateImageViewerActions(s).value("actPrintImage").Shortcuts).isEmpty());
}

TEST(ImageViewerEnabling, UndoAndRedoHintsNameTheStep)
{
    TImageViewerState s = Open();
    s.UndoHint = QStringLiteral("Negative");
    s.RedoHint = QStringLiteral("Sharpen");
    TImageViewerActionStates out = UpdateImageViewerActions(s);
    EXPECT_EQ(out.value("actUndo").Hint, QStringLiteral("undo: Negative"));
    EXPECT_EQ(out.value("actRedo").Hint, QStringLiteral("redo: Sharpen"));
    // UndoHint and RedoHint keep their texts, so the hints must vanish because CanUndo and CanRedo
    // are off. The result is a snapshot and has to be computed again after the change.
    NoUndo(s);
    NoRedo(s);
    out = UpdateImageViewerActions(s);
    EXPECT_EQ(out.value("actUndo").Hint, QString());
    EXPECT_EQ(out.value("actRedo").Hint, QString());
}

TEST(ImageViewerEnabling, FixedShortcutsOfTheTable)
{
    // These keys are read from the action table and need no state, unlike the ones above that
    // change with the focus.
    const std::pair<const char*, QStringList> fixed[] = {
        {"actViewZoomWindow", {"Alt+Z"}}, {"actEffectSave", {"Ctrl+S"}},   {"actUndo", {"Ctrl+Z"}},
        {"actRedo", {"Ctrl+Alt+Z"}},      {"actFirstImage", {"Ctrl+Home"}}, {"actLastImage", {"Ctrl+End"}},
        {"actCloseFullScreen", {"Esc"}},  {"actToggleBars", {"Ctrl+Alt+M"}}, {"actViewSharpened", {"Ctrl+Q"}},
        {"actRAWConversion", {"Ctrl+Shift+R"}}, {"actCatalogSelected", {"F6"}},
    };
    for (const auto& [name, keys] : fixed) {
        // Without this flag a name that is missing from the table would pass unnoticed, as the
        // comparison inside the loop would never run.
        bool found = false;
        for (const TImageViewerActionRow& row : ImageViewerActionDefs())
            if (qstrcmp(row.Action.Def.Name, name) == 0) {
                // The loop goes on after a match, so if a name stood in the table twice, both rows
                // would have to carry the expected keys.
                found = true;
                EXPECT_EQ(Texts(FixedShortcuts(row.Action.Def)), keys) << name;
            }
        EXPECT_TRUE(found) << name;
    }
}

}  // namespace
}  // namespace brs
