// Which of the viewer's commands are enabled, visible and checked, their shortcuts and the select command's
// caption: the decision over its state, and the frame's actions showing it.
#include "CollectionViewerSupport.h"

#include "shell/ufCollectionViewer_actions.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMimeData>

namespace brs::test {
namespace {

using TChange = std::function<void(TViewerState&)>;

// Every input on that enables: a collection shown with images and marks, a focused marked image, the
// catalogue, every right and hook, and a handler for every command.
TViewerState Everything()
{
    // A field not set here keeps its default, and the tables rely on that. FromCat, FromDisk, Ed
    // and FC are examples. ClassifyAvailable is not set either, yet the actClassifySelected row
    // must start enabled and lose that when it is turned off, so its default has to be true.
    TViewerState s;
    s.S = true;
    s.N = 3;
    s.HasSubCollections = true;
    s.M = 1;
    s.MS = 1;
    s.Vis = s.Foc = s.FI = s.FocusedMarked = true;
    s.Cat = s.CatHasItems = s.CatTargetAllowed = true;
    s.Up = s.ModelAttached = true;
    s.ImgR = s.ImgW = s.ImgD = s.CatW = s.CatD = true;
    s.ClipboardHasPaste = true;
    // The state records only whether a hook is installed, so a plain true stands for a connected
    // event and no callable is needed.
    s.OnMailImages = s.OnPrintImages = s.OnPublishImages = s.OnOpenImageRequest = s.OnOpenCollectionRequest =
        s.OnOpenCatalogTree = s.OnCreateCollection = s.OnCommand = true;
    // Handler names come from the command list itself, so a command added there gets its handler
    // here with no change to this function. Without the name in Handlers the command would be
    // disabled whatever the other inputs say.
    for (const TViewerActionDef& def : ViewerActionDefs()) s.Handlers.insert(QLatin1String(def.Name));
    return s;
}

// The inputs, each named, turned to the side that disables.
const std::map<std::string, TChange>& Breakers()
{
    // Tests look changes up with at(), which throws on an unknown key, so a misspelt name in a
    // table fails the test instead of changing nothing. Ed, FromCat and FromDisk are turned on,
    // since that is the side that disables. Names joined with a plus turn two inputs off together,
    // for commands that accept either one.
    static const std::map<std::string, TChange> breakers = {
        {"S", [](TViewerState& s) { s.S = false; }},
        {"N", [](TViewerState& s) { s.N = 0; }},
        {"M", [](TViewerState& s) { s.M = 0; }},
        {"M+MS", [](TViewerState& s) { s.M = s.MS = 0; }},
        {"Vis", [](TViewerState& s) { s.Vis = false; }},
        {"Foc", [](TViewerState& s) { s.Foc = false; }},
        {"Ed", [](TViewerState& s) { s.Ed = true; }},
        {"FI", [](TViewerState& s) { s.FI = false; }},
        {"FI+FC", [](TViewerState& s) { s.FI = s.FC = false; }},
        {"FI+S", [](TViewerState& s) { s.FI = s.S = false; }},
        {"Cat", [](TViewerState& s) { s.Cat = false; }},
        {"CatHasItems", [](TViewerState& s) { s.CatHasItems = false; }},
        {"CatTarget", [](TViewerState& s) { s.CatTargetAllowed = false; }},
        {"FromCat", [](TViewerState& s) { s.FromCat = true; }},
        {"notFromCat", [](TViewerState& s) { s.FromCat = false; }},
        {"FromDisk", [](TViewerState& s) { s.FromDisk = true; }},
        {"Up", [](TViewerState& s) { s.Up = false; }},
        {"Model", [](TViewerState& s) { s.ModelAttached = false; }},
        {"Classify", [](TViewerState& s) { s.ClassifyAvailable = false; }},
        {"ImgR", [](TViewerState& s) { s.ImgR = false; }},
        {"ImgW", [](TViewerState& s) { s.ImgW = false; }},
        {"ImgD", [](TViewerState& s) { s.ImgD = false; }},
        {"CatW", [](TViewerState& s) { s.CatW = false; }},
        {"CatD", [](TViewerState& s) { s.CatD = false; }},
        {"Clipboard", [](TViewerState& s) { s.ClipboardHasPaste = false; }},
        {"Mail", [](TViewerState& s) { s.OnMailImages = false; }},
        {"Print", [](TViewerState& s) { s.OnPrintImages = false; }},
        {"Publish", [](TViewerState& s) { s.OnPublishImages = false; }},
        {"OpenCollection", [](TViewerState& s) { s.OnOpenCollectionRequest = false; }},
        {"CreateCollection", [](TViewerState& s) { s.OnCreateCollection = false; }},
        {"Command", [](TViewerState& s) { s.OnCommand = false; }},
        {"N+Subs", [](TViewerState& s) { s.N = 0, s.HasSubCollections = false; }},
    };
    return breakers;
}

// One row checks one command from one starting state. A command may have two rows when a condition
// counts only in some states: actDeleteSelected ignores CatD in the plain state but needs it once
// FromCatalog has been applied, so CatD stands under Ignores in the first row and under Needs in
// the second.
struct TEnableRow {
    const char* Action;
    std::vector<std::string> Needs;    // each input alone disables the command
    std::vector<std::string> Ignores;  // each input alone leaves it enabled
    TChange Base = nullptr;            // the state that enables it, when Everything() does not
};

// Shared by the enable and the visibility tables for commands whose conditions differ, or hold
// only, when FromCat is on. It runs on a copy of Everything(), so the other inputs stay at their
// enabling side.
const TChange FromCatalog = [](TViewerState& s) { s.FromCat = true; };

// The rows are built on the first call and shared afterwards. A row that ends after Ignores leaves
// Base null, which the test reads as "start from Everything() unchanged".
const std::vector<TEnableRow>& EnableRows()
{
    // An either-or condition is written as a joined name under Needs with the single name under
    // Ignores. For actCopySelected, "M" sets M to 0 while MS stays 1 and the command stays
    // enabled; "M+MS" sets both to 0 and it is disabled. "FI+S" for actRename and "N+Subs" for
    // actUpdateThumbs work the same way.
    static const std::vector<TEnableRow> rows = {
        {"actUpdateThumbs", {"S", "N+Subs", "Vis", "CatW"}, {"N", "M+MS", "Foc"}},
        {"actMailSelected", {"S", "Vis", "Mail", "ImgR"}, {"M", "Foc"}},
        {"actPrintSelected", {"S", "Vis", "Print", "ImgR"}, {"M", "Foc"}},
        {"actCopySelected", {"S", "M+MS", "Vis", "ImgR"}, {"M", "FromCat", "ImgD", "Foc"}},
        {"actCutSelected", {"S", "M+MS", "Vis", "FromCat", "ImgD"}, {"M", "Foc", "ImgW"}},
        {"actDeleteSelected", {"S", "M", "Vis", "Foc", "Ed", "ImgD"}, {"CatD", "FromCat"}},
        {"actDeleteSelected", {"CatD"}, {}, FromCatalog},
        {"actUpdateThumb", {"S", "M+MS", "Vis", "Foc", "CatW"}, {"M"}},
        {"actRotateSelectedRight", {"S", "M", "Vis", "ImgW"}, {"Foc", "Ed"}},
        {"actRotateSelectedLeft", {"S", "M", "Vis", "ImgW"}, {"Foc"}},
        {"actFreeRotate", {"S", "M", "Vis", "ImgW"}, {"Foc"}},
        {"actResizeSelected", {"S", "M", "Vis", "ImgW"}, {"Foc"}},
        {"actPasteSelected", {"S", "Vis", "ImgW", "Clipboard"}, {"M+MS", "CatW", "FromCat"}},
        {"actPasteSelected", {"CatW"}, {}, FromCatalog},
        {"actSelectAll", {"S", "N", "Vis"}, {"M", "Foc"}},
        {"actDeSelectAll", {"S"}, {"N", "M", "Vis", "Foc", "ImgR"}},
        {"actInvertSelection", {"S", "M", "Vis"}, {"Foc"}},
        {"actScriptSelected", {"S", "M", "Vis", "ImgR"}, {"Foc"}},
        {"actBatchSelected", {"S", "Vis", "ImgW"}, {"M+MS"}},
        {"actAddImagesFromDisk", {"S", "FromDisk", "ImgW"}, {"Vis", "FromCat"}},
        {"actPublishSelected", {"S", "M", "Vis", "Publish", "ImgR"}, {"Foc"}},
        {"actOpenImage", {"FI+FC", "Vis", "Ed", "ImgR"}, {"S", "Foc", "OpenCollection"}},
        {"actImageProps", {"FI+FC", "Vis", "Ed"}, {"S", "ImgR", "Foc"}},
        {"actCatalogSelected", {"Cat", "S", "M", "ImgR"}, {"Vis"}},
        {"actSearchInCatalog", {"Cat", "CatHasItems", "ImgR"}, {"S"}},
        {"actBurnToCD", {"S", "ImgR"}, {"Vis", "M+MS"}},
        {"actCreateSubCollection", {"S", "FromCat", "OpenCollection", "ImgW"}, {"Vis"}},
        {"actRenameSubCollection", {"S", "ImgW"}, {"Vis"}},
        {"actDeleteSubCollection", {"S", "ImgD"}, {"Vis", "ImgW"}},
        {"actRefresh", {"S", "Foc"}, {"Vis", "Ed"}},
        {"actBackToParent", {"S", "Foc", "Up", "Ed"}, {"Vis"}},
        {"actAddFolderAsSubCollection", {"S", "FromDisk", "FromCat", "OpenCollection", "ImgW"}, {"Vis"}},
        {"actAddFolderToCatalog", {"S", "notFromCat", "Cat", "OpenCollection", "CatW", "CatTarget"}, {"Vis"},
         FromCatalog},
        {"actCreateCollectionFromSelected", {"S", "M", "CreateCollection"}, {"Vis", "ImgR"}},
        {"actAddSelectedToCollection", {"Model", "S", "M", "Command"}, {"Vis"}},
        {"actRemoveFromCatalog", {"Cat", "S", "notFromCat", "CatD"}, {"Vis", "M"}, FromCatalog},
        {"actCatStoreSelectedToXMP", {"Cat", "S", "ImgW"}, {"M"}},
        {"actCatReadSelectedFromXMP", {"Cat", "S", "ImgW"}, {"M"}},
        {"actBackToGallery", {"S", "Ed", "Command", "Foc", "Up"}, {"Vis"}},
        {"actConvertTosRGB", {"S", "M", "Vis", "Foc", "Ed", "ImgW"}, {}},
        {"actVersionDetection", {"Cat", "Vis", "Foc", "Ed", "CatW"}, {"S", "ImgR"}},
        {"actViewToggle", {"S"}, {"N", "Vis"}},
        {"actViewThumbs", {"S"}, {"N"}},
        {"actViewList", {"S"}, {"N"}},
        {"actViewReport", {"S"}, {"N"}},
        {"actSortByImageName", {"S", "N"}, {"Cat", "Vis"}},
        {"actSortByDate", {"S", "N"}, {"Cat"}},
        {"actSortBySize", {"S", "N"}, {"Cat"}},
        {"actSortByImageSize", {"S", "N"}, {"Cat"}},
        {"actSortByLocation", {"S", "N"}, {"Cat"}},
        {"actSortByPhotoDate", {"S", "N"}, {"Cat"}},
        {"actSortByFileName", {"S", "N"}, {"Cat"}},
        {"actSortNone", {"S", "N"}, {"Cat"}},
        {"actSortByRating", {"S", "N", "Cat"}, {}},
        {"actSortByCataloged", {"S", "N", "Cat"}, {}},
        {"actSelected", {"FI"}, {"S", "M"}},
        {"actRename", {"FI+S", "ImgW"}, {"FI", "S", "Foc"}},
        {"actRenameOriginal", {"FI", "ImgW"}, {"S"}},
        {"actRedate", {"FI", "ImgW"}, {"S"}},
        {"actExportIPTC", {"FI", "M", "ImgR"}, {"S"}},
        {"actShowExif", {"FI", "Command", "ImgR"}, {"S"}},
        {"actShowHistogram", {"FI", "Command", "ImgR"}, {"S"}},
        {"actShowVersions", {"Cat", "FI"}, {"S"}},
        {"actClassifySelected", {"Cat", "Classify", "ImgW"}, {"S"}},
    };
    return rows;
}

// value() returns a default TActionState for a name that has no entry, so a misspelt action does
// not stop here. EveryCommandOfTheListIsDecidedOrKeptAsMade checks that the actions of the rows
// really have entries.
bool EnabledIn(const TViewerState& State, const char* Action)
{
    return UpdateActions(State).value(QLatin1String(Action)).Enabled;
}

// Walks the table row by row and changes one input at a time from an enabled base, so a failure
// names both the command and the input that was judged differently.
TEST(ViewerActions, EachConditionOfEachCommand)
{
    for (const TEnableRow& row : EnableRows()) {
        TViewerState base = Everything();
        if (row.Base) row.Base(base);
        // The base has to be enabled first; otherwise the checks under Needs would pass for the
        // wrong reason. Being an ASSERT, a failure here ends the whole test and the later rows are
        // not tried.
        ASSERT_TRUE(EnabledIn(base, row.Action)) << row.Action;
        for (const std::string& need : row.Needs) {
            // A fresh copy for each change keeps the changes from adding up, so the result belongs
            // to this one input alone.
            TViewerState s = base;
            Breakers().at(need)(s);
            EXPECT_FALSE(EnabledIn(s, row.Action)) << row.Action << " without " << need;
        }
        for (const std::string& ignored : row.Ignores) {
            TViewerState s = base;
            Breakers().at(ignored)(s);
            EXPECT_TRUE(EnabledIn(s, row.Action)) << row.Action << " without " << ignored;
        }
        // A command without a handler is never enabled.
        TViewerState s = base;
        // Only this command's handler is taken away; the other names stay, so the check also fails
        // if a command is tied to another one's handler.
        s.Handlers.remove(QLatin1String(row.Action));
        EXPECT_FALSE(EnabledIn(s, row.Action)) << row.Action << " without a handler";
    }
}

// Compares the command list with the decision's answer in both directions: the listed commands
// must have an entry, except the one kept as made, and the actions named in the enable table must
// exist in the answer.
TEST(ViewerActions, EveryCommandOfTheListIsDecidedOrKeptAsMade)
{
    const TActionStates states = UpdateActions(Everything());
    for (const TViewerActionDef& def : ViewerActionDefs()) {
        // actOpenWith is the one listed command that the decision gives no entry, so the expected
        // value is turned round: kept is true for it and contains() must then be false.
        const bool kept = QLatin1String(def.Name) == QLatin1String("actOpenWith");
        EXPECT_EQ(states.contains(QLatin1String(def.Name)), !kept) << def.Name;
    }
    for (const TEnableRow& row : EnableRows()) EXPECT_TRUE(states.contains(QLatin1String(row.Action))) << row.Action;
}

// Visibility is decided apart from enabling, so it has its own table. Each case names one input
// whose change must hide the command, after checking that the command shows in the starting state.
TEST(ViewerActions, Visibility)
{
    // A command with several hiding conditions takes one case for each, as actMailSelected does
    // with "Mail" and "ImgR". Base works as in TEnableRow and is null when Everything() already
    // shows the command.
    const struct {
        const char* Action;
        std::string Hides;  // the input whose removal hides the command
        TChange Base = nullptr;
    } cases[] = {
        {"actMailSelected", "Mail"},          {"actMailSelected", "ImgR"},
        {"actPrintSelected", "Print"},        {"actPrintSelected", "ImgR"},
        {"actPublishSelected", "Publish"},    {"actCatalogSelected", "Cat"},
        {"actSearchInCatalog", "Cat"},        {"actCreateSubCollection", "ImgW"},
        {"actRenameSubCollection", "S"},      {"actDeleteSubCollection", "FromCat"},
        {"actBackToParent", "Foc"},           {"actAddFolderAsSubCollection", "FromDisk"},
        {"actAddFolderToCatalog", "notFromCat", FromCatalog},
        {"actCreateCollectionFromSelected", "M"}, {"actAddSelectedToCollection", "Model"},
        {"actRemoveFromCatalog", "CatD", FromCatalog}, {"actCatStoreSelectedToXMP", "ImgW"},
        {"actCatReadSelectedFromXMP", "ImgW"}, {"actBackToGallery", "Command"},
        {"actVersionDetection", "ImgR"},      {"actSortByRating", "Cat"},
        {"actSortByCataloged", "Cat"},        {"actShowExif", "Command"},
        {"actShowHistogram", "Command"},      {"actShowVersions", "Cat"},
        {"actClassifySelected", "Classify"},
    };
    for (const auto& c : cases) {
        TViewerState base = Everything();
        if (c.Base) c.Base(base);
        // Checked before the change, because a command hidden from the start would satisfy the
        // second expectation without the named input having any effect.
        EXPECT_TRUE(UpdateActions(base).value(QLatin1String(c.Action)).Visible) << c.Action;
        TViewerState s = base;
        Breakers().at(c.Hides)(s);
        EXPECT_FALSE(UpdateActions(s).value(QLatin1String(c.Action)).Visible) << c.Action << " without " << c.Hides;
    }
    // The catalogue folder command shows without its hook and rights; the open command with either hook.
    TViewerState s = Everything();
    s.FromCat = true;
    // By its row in EnableRows() this command is disabled without CatW, yet it has to stay
    // visible. FromCat must be on, since the "notFromCat" case above hides it.
    s.CatW = false;
    EXPECT_TRUE(UpdateActions(s).value(QStringLiteral("actAddFolderToCatalog")).Visible);
    // Starts over from Everything(), so the FromCat and CatW changes made for the folder command
    // do not reach the open command.
    s = Everything();
    s.OnOpenImageRequest = false;
    EXPECT_TRUE(UpdateActions(s).value(QStringLiteral("actOpenImage")).Visible);
    // Builds on the line above that cleared OnOpenImageRequest, so both hooks are now off. Either
    // one alone keeps the command visible.
    s.OnOpenCollectionRequest = false;
    EXPECT_FALSE(UpdateActions(s).value(QStringLiteral("actOpenImage")).Visible);
}

TEST(ViewerActions, CheckedMarksAndTheSelectCaption)
{
    // vsSmallIcon is paired with an empty name, which equals none of the three commands, so in
    // that style all three must be unchecked.
    const struct {
        TViewStyle Style;
        const char* Checked;
    } views[] = {{vsIcon, "actViewThumbs"}, {vsList, "actViewList"}, {vsReport, "actViewReport"}, {vsSmallIcon, ""}};
    for (const auto& v : views) {
        TViewerState s = Everything();
        s.ViewStyle = v.Style;
        const TActionStates states = UpdateActions(s);
        // Checked is an optional and is dereferenced here, so the decision has to give these three
        // a value in each style, false included. An absent value would mean that the mark is left
        // alone.
        for (const char* name : {"actViewThumbs", "actViewList", "actViewReport"})
            EXPECT_EQ(*states.value(QLatin1String(name)).Checked, QLatin1String(name) == QLatin1String(v.Checked))
                << name << " in style " << int(v.Style);
    }
    // The list serves as both the outer and the inner loop below. With ten sorts that makes 100
    // checks: for each LastSort its own command is checked and the other nine are not.
    const std::pair<const char*, TCollectionSort> sorts[] = {
        {"actSortByImageName", csImageName}, {"actSortByDate", csDate},           {"actSortBySize", csSize},
        {"actSortByImageSize", csImageSize}, {"actSortByLocation", csLocation},   {"actSortByPhotoDate", csPhotoDate},
        {"actSortByRating", csRating},       {"actSortByCataloged", csCataloged}, {"actSortByFileName", csFileName},
        {"actSortNone", csNone}};
    for (const auto& [name, key] : sorts) {
        TViewerState s = Everything();
        s.LastSort = key;
        const TActionStates states = UpdateActions(s);
        for (const auto& [other, otherKey] : sorts)
            EXPECT_EQ(*states.value(QLatin1String(other)).Checked, otherKey == key) << other << " with " << name;
    }
    // With S off, actSortNone must be unchecked although LastSort is csNone and would match.
    // Without this case an empty viewer could show a sort mark.
    TViewerState none = Everything();
    none.S = false;
    none.LastSort = csNone;
    EXPECT_FALSE(*UpdateActions(none).value(QStringLiteral("actSortNone")).Checked);

    // The third row has FocusedMarked on but FI off and expects the same answer as an unmarked
    // image: a mark counts only together with FI. The ampersand in the caption makes the next
    // letter the menu's access key.
    const struct {
        bool FI;
        bool Marked;
        bool Checked;
        const char* Caption;
    } selected[] = {{true, true, true, "&Deselect"}, {true, false, false, "&Select"}, {false, true, false, "&Select"}};
    for (const auto& c : selected) {
        TViewerState s = Everything();
        s.FI = c.FI;
        s.FocusedMarked = c.Marked;
        const TActionState a = UpdateActions(s).value(QStringLiteral("actSelected"));
        EXPECT_EQ(*a.Checked, c.Checked);
        EXPECT_EQ(*a.Caption, QLatin1String(c.Caption));
    }
}

// Covers commands whose shortcuts come and go with the state. The decision answers with an
// optional list: an empty list takes the shortcuts away, while no value leaves the action's own
// shortcuts in place.
TEST(ViewerActions, ShortcutsThatFollowTheState)
{
    using Keys = QList<QKeySequence>;
    // Qt has separate key codes for the main Return key and the keypad's Enter, so both have to be
    // listed for both to work.
    const QKeySequence altReturn(Qt::ALT | Qt::Key_Return), altEnter(Qt::ALT | Qt::Key_Enter);
    // On is expected in Everything() and Off after the named change. For actImageProps, turning
    // Foc off drops Alt+Enter but keeps Alt+Return, so its Off list holds one entry where the
    // others are empty.
    const struct {
        const char* Action;
        std::string Change;
        Keys On;
        Keys Off;
    } cases[] = {
        {"actMailSelected", "Mail", {QKeySequence(Qt::Key_F4)}, {}},
        {"actPrintSelected", "Vis", {QKeySequence(Qt::CTRL | Qt::Key_P)}, {}},
        {"actDeleteSelected", "Foc", {QKeySequence(Qt::Key_Delete)}, {}},
        {"actDeleteSelected", "ImgD", {QKeySequence(Qt::Key_Delete)}, {}},
        {"actOpenImage", "Foc", {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}, {}},
        {"actImageProps", "Foc", {altReturn, altEnter}, {altReturn}},
        {"actRename", "Foc", {QKeySequence(Qt::Key_F2)}, {}},
    };
    for (const auto& c : cases) {
        TViewerState s = Everything();
        EXPECT_EQ(*UpdateActions(s).value(QLatin1String(c.Action)).Shortcuts, c.On) << c.Action;
        // The same state is changed in place after its first answer was checked, so On and Off
        // differ by this single input.
        Breakers().at(c.Change)(s);
        EXPECT_EQ(*UpdateActions(s).value(QLatin1String(c.Action)).Shortcuts, c.Off) << c.Action << " " << c.Change;
    }
    // The others keep the shortcuts they were made with.
    for (const char* name : {"actSelectAll", "actCopySelected", "actRefresh", "actRotateSelectedRight"})
        EXPECT_FALSE(UpdateActions(Everything()).value(QLatin1String(name)).Shortcuts.has_value()) << name;
}

// Checks the shortcuts a command is created with, taken from the command list alone with no viewer
// state involved.
TEST(ViewerActions, FixedShortcutsOfTheList)
{
    const struct {
        const char* Action;
        QList<QKeySequence> Expected;
    } cases[] = {
        {"actUpdateThumbs", {QKeySequence(Qt::CTRL | Qt::Key_T)}},
        {"actDeSelectAll", {QKeySequence(Qt::CTRL | Qt::Key_D)}},
        {"actRotateSelectedRight", {QKeySequence(Qt::CTRL | Qt::Key_R), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Right)}},
        {"actOpenWith", {QKeySequence(Qt::CTRL | Qt::Key_Return)}},
        {"actRedate", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F2)}},
        {"actBackToGallery", {QKeySequence(Qt::Key_Backspace)}},
        {"actShowHistogram", {QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_I)}},
        {"actConvertTosRGB", {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_R)}},
    };
    for (const auto& c : cases) {
        const auto& defs = ViewerActionDefs();
        // qstrcmp returns 0 for equal text, hence the negation. The names are C strings, so
        // comparing them with == would compare addresses.
        const auto def = std::find_if(defs.begin(), defs.end(),
                                      [&](const TViewerActionDef& d) { return !qstrcmp(d.Name, c.Action); });
        // Has to be an ASSERT: find_if returns end() when the name is not in the list, and the
        // next line dereferences the iterator.
        ASSERT_NE(def, defs.end()) << c.Action;
        // QList compares element by element, so the order counts as well. For
        // actRotateSelectedRight Ctrl+R must come first, and Qt treats the first entry as the
        // primary shortcut.
        EXPECT_EQ(FixedShortcuts(*def), c.Expected) << c.Action;
    }
}

// ---- The frame -----------------------------------------------------------------------------------------------

class ViewerActionsFrameTest : public CollectionViewerTest {};

// Ties the frame to the decision: it asks UpdateActions() for the answer to the viewer's own state
// and compares each QAction with it. No expected values are repeated here, so a change of a rule
// needs no change in the loop.
TEST_F(ViewerActionsFrameTest, ActionsShowWhatTheDecisionAnswers)
{
    TfraCollectionViewer& viewer = MakeViewer();
    viewer.show();
    viewer.OnMailImages = TCollectionEvent::FromFunction([](TPersistent*, TImageCollection*) {}, this);
    // The handler does nothing, but it must exist: with the event connected and no handler, the
    // command would still be disabled.
    viewer.SetHandler(QStringLiteral("actMailSelected"), [] {});
    viewer.SetCollection(MakeFolder(), false);
    viewer.SelectImage(Folder->Items()->Items(2));
    viewer.ShowViewCommand(vsList);
    const TActionStates states = UpdateActions(viewer.ActionState());
    // An empty answer would let the loop below pass without comparing anything.
    ASSERT_FALSE(states.isEmpty());
    for (auto it = states.cbegin(); it != states.cend(); ++it) {
        QAction* action = viewer.Action(it.key());
        ASSERT_NE(action, nullptr) << it.key().toStdString();
        // Qt disables an action while it is hidden.
        EXPECT_EQ(action->isEnabled(), it->Enabled && it->Visible) << it.key().toStdString();
        EXPECT_EQ(action->isVisible(), it->Visible) << it.key().toStdString();
        // Checked, Shortcuts and Caption are optionals. They are compared only where the decision
        // gave a value, since otherwise the action keeps what it was made with.
        if (it->Checked) EXPECT_EQ(action->isChecked(), *it->Checked) << it.key().toStdString();
        if (it->Shortcuts) EXPECT_EQ(action->shortcuts(), *it->Shortcuts) << it.key().toStdString();
        if (it->Caption) EXPECT_EQ(action->text(), *it->Caption) << it.key().toStdString();
    }
    // What the frame put in: its own commands have handlers, the others not yet.
    EXPECT_TRUE(viewer.Action(QStringLiteral("actSortBySize"))->isEnabled());
    EXPECT_TRUE(viewer.Action(QStringLiteral("actMailSelected"))->isEnabled());
    EXPECT_TRUE(viewer.Action(QStringLiteral("actSelectAll"))->isEnabled());
    // A command the decision would enable stays disabled while it has no handler.
    viewer.SetHandler(QStringLiteral("actImageProps"), {});
    // Takes the handler change over into the actions before they are read below.
    viewer.UpdateActions();
    // A copy of the viewer's state with only the missing handler name added. It comes out enabled,
    // which proves that the handler is the one thing keeping the real action disabled.
    TViewerState withHandler = viewer.ActionState();
    withHandler.Handlers << QStringLiteral("actImageProps");
    EXPECT_TRUE(UpdateActions(withHandler).value(QStringLiteral("actImageProps")).Enabled);
    EXPECT_FALSE(viewer.Action(QStringLiteral("actImageProps"))->isEnabled());
    EXPECT_TRUE(viewer.Action(QStringLiteral("actSelected"))->isChecked());
    EXPECT_EQ(viewer.Action(QStringLiteral("actSelected"))->text(), QStringLiteral("&Deselect"));
    EXPECT_TRUE(viewer.Action(QStringLiteral("actViewList"))->isChecked());
    // The "&Sort" entry of the collection menu carries the sort commands.
    QMenu* sortCopy = viewer.pmCollection->findChild<QMenu*>(QStringLiteral("pmCollectionSort"));
    ASSERT_NE(sortCopy, nullptr);
    // Equal sizes alone would allow separate copies. The next check looks for the viewer's own
    // QAction object in the menu, so its enabled and checked states show in both menus.
    EXPECT_EQ(sortCopy->actions().size(), viewer.pmSort->actions().size());
    EXPECT_TRUE(sortCopy->actions().contains(viewer.Action(QStringLiteral("actSortByFileName"))));
}

// Puts four different contents on the clipboard and checks the real paste action after each. The
// expected answers alternate between enabled and disabled, so an answer left over from the step
// before fails the next one.
TEST_F(ViewerActionsFrameTest, PasteFollowsTheClipboard)
{
    TfraCollectionViewer& viewer = MakeViewer();
    viewer.show();
    viewer.SetHandler(QStringLiteral("actPasteSelected"), [] {});
    viewer.SetCollection(MakeGallery(), false);
    QClipboard* clipboard = QGuiApplication::clipboard();
    QImage bitmap(4, 4, QImage::Format_RGB32);
    bitmap.fill(Qt::red);
    const struct {
        const char* Name;
        // The lambdas capture the clipboard and the bitmap by reference; both are locals that
        // outlive the loop calling them.
        std::function<void()> Put;
        bool Enabled;
    } cases[] = {
        {"image model text", [&] { clipboard->setText(QStringLiteral("object TImageModel\n  Galleries = <>")); }, true},
        {"other text", [&] { clipboard->setText(QStringLiteral("object TOptions")); }, false},
        {"bitmap", [&] { clipboard->setImage(bitmap); }, true},
        {"empty", [&] { clipboard->clear(); }, false},
    };
    for (const auto& c : cases) {
        c.Put();
        // Lets the clipboard's change be delivered before the viewer works out its actions again.
        QCoreApplication::processEvents();
        viewer.UpdateActions();
        EXPECT_EQ(viewer.Action(QStringLiteral("actPasteSelected"))->isEnabled(), c.Enabled) << c.Name;
    }
}

// Lowers the user's level for images and checks three commands on the same marked image, so only
// the right can account for a difference between the two rounds.
TEST_F(ViewerActionsFrameTest, MissingDeleteRightDisablesDeleteAndCutButNotCopy)
{
    TfraCollectionViewer& viewer = MakeViewer();
    viewer.show();
    for (const char* name : {"actDeleteSelected", "actCutSelected", "actCopySelected"})
        viewer.SetHandler(QLatin1String(name), [] {});
    viewer.SetCollection(MakeGallery(), false);
    viewer.SelectImage(GalleryParent->SubFolders()->Items(0)->Items()->Items(1));
    viewer.activateWindow();
    // Qt gives keyboard focus only within the active window, so the window is activated before the
    // view takes the focus and the events are processed.
    QApplication::setActiveWindow(&viewer);
    viewer.ActiveView()->setFocus();
    QApplication::processEvents();
    // Deleting needs Foc as well as the right. Without this check a missing focus would disable
    // the command in both rounds and hide what the level does.
    ASSERT_TRUE(viewer.ActionState().Foc);
    // Level 300 allows all three commands. At 200 delete and cut go, both of which need ImgD in
    // EnableRows(), while copy stays because it ignores that right.
    const struct {
        int Level;
        bool Delete;
        bool Cut;
        bool Copy;
    } cases[] = {{300, true, true, true}, {200, false, false, true}};
    TAuthorizationItem* rights = CurrentUser()->Authorization()->Image();
    // The level belongs to the current user and not to this viewer, so it is kept for putting back
    // at the end. The loop uses EXPECT and not ASSERT so that a failure cannot skip the last line.
    const int saved = rights->Level();
    for (const auto& c : cases) {
        rights->SetLevel(c.Level);
        viewer.UpdateActions();
        EXPECT_EQ(viewer.Action(QStringLiteral("actDeleteSelected"))->isEnabled(), c.Delete) << c.Level;
        EXPECT_EQ(viewer.Action(QStringLiteral("actCutSelected"))->isEnabled(), c.Cut) << c.Level;
        EXPECT_EQ(viewer.Action(QStringLiteral("actCopySelected"))->isEnabled(), c.Copy) << c.Level;
    }
    rights->SetLevel(saved);
}

}  // namespace
}  // namespace brs::test
