// The tool panels' action handler over an action list made here: categories joined without regard to letter case and
// sorted after the panel's own sections, actions without a category, cleaned captions, the item click and the items
// following their actions' state.
#include "viewer/panels/uSectionPanel.h"
#include "viewer/panels/uToolPanelActions.h"
#include "viewer/panels/uToolPanels.h"

#include <QAction>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

namespace brs {
namespace {

// Builds a tool panel's sections from a list of actions and checks how the two stay connected.
// Each test starts with one section of the panel's own and six actions whose categories differ in
// letter case, order and blankness. A handler turns the categories into sections behind the
// panel's own; a click on an item then runs its action, which is recorded in a list. Later changes
// to an action reach its item through Refresh.
class ToolPanelActionsTest : public ::testing::Test {
protected:
    // Some tests call this again to start over, so it empties the lists and replaces the panel.
    // Their handlers live inside the loop body and are gone before the panel they point to is
    // replaced. Earlier actions stay with Owner until the test ends.
    void SetUp() override
    {
        Actions.clear();
        Triggered.clear();
        Panel = std::make_unique<TAdvToolPanel>(QStringLiteral("Panel"));
        Panel->Sections()->AddSection(QStringLiteral("Main Actions"));
        // Category 2 is added before category 1, so the expected order can come only from sorting.
        // The tests also rely on the positions here: Actions[1] is Auto Levels and Actions[4] is
        // Flip.
        Add("&Rotate Left", "2. Rotation");
        Add("&Auto Levels", "1. Basic & Auto Operations");
        Add("&Save && Close", "");
        // The same category in lower case: it has to join the one above, whose spelling the
        // section keeps.
        Add("Auto &Contrast", "1. basic & auto operations");
        Add("&Flip", "2. Rotation");
        Add("&Gray", "   ");
    }
    QAction* Add(const char* Caption, const char* Category)
    {
        auto* action = new QAction(QString::fromUtf8(Caption), &Owner);
        // The category travels as a dynamic property of the action, as QAction has no such member
        // of its own.
        action->setProperty("category", QString::fromUtf8(Category));
        action->setToolTip(QStringLiteral("hint of ") + action->text());
        QObject::connect(action, &QAction::triggered, [this, action] { Triggered << action; });
        Actions << action;
        return action;
    }
    // Builds a handler over the actions with the given option.
    std::unique_ptr<TAdvToolPanelActionHandler> Handler(bool ShowEmptyCategory, bool SectionsExpanded = false)
    {
        auto handler = std::make_unique<TAdvToolPanelActionHandler>();
        handler->ShowEmptyCategory = ShowEmptyCategory;
        handler->SectionsExpanded = SectionsExpanded;
        handler->SetToolPanel(Panel.get());
        handler->SetActionList(Actions);
        handler->Build();
        return handler;
    }
    QStringList Captions() const
    {
        QStringList captions;
        for (int s = 0; s < Sections()->SectionCount(); ++s) captions << Sections()->SectionCaption(s);
        return captions;
    }
    QStringList Items(int Section) const
    {
        QStringList items;
        for (int i = 0; i < Sections()->ItemCount(Section); ++i) items << Sections()->Item(Section, i).Caption;
        return items;
    }
    TSectionPanel* Sections() const { return Panel->Sections(); }

    // Declared first and so destroyed last: the actions it owns outlive the panel and the lists
    // that refer to them.
    QObject Owner;
    QList<QAction*> Actions;
    QList<QAction*> Triggered;
    std::unique_ptr<TAdvToolPanel> Panel;
};

TEST_F(ToolPanelActionsTest, CategoriesJoinWithoutLetterCaseAndFollowThePanelsOwnSections)
{
    const struct {
        bool ShowEmptyCategory;
        QStringList Sections;
        std::vector<QStringList> Items;  // of the generated sections
    } cases[] = {
        {false,
         {"Main Actions", "1. Basic & Auto Operations", "2. Rotation"},
         {{"Auto Levels", "Auto Contrast"}, {"Rotate Left", "Flip"}}},
        // The blank categories ("" and "   ") stay apart: only an exact name joins, letter case aside.
        {true,
         {"Main Actions", "", "   ", "1. Basic & Auto Operations", "2. Rotation"},
         {{"Save & Close"}, {"Gray"}, {"Auto Levels", "Auto Contrast"}, {"Rotate Left", "Flip"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ShowEmptyCategory);
        // Each case needs a fresh panel, or the sections of the case before would still be there.
        SetUp();
        auto handler = Handler(c.ShowEmptyCategory);
        ASSERT_TRUE(handler->Built());
        EXPECT_EQ(handler->SectionOffset(), 1);
        EXPECT_EQ(Captions(), c.Sections);
        // The generated sections start behind the panel's own one, hence the 1 added to the index.
        for (size_t s = 0; s < c.Items.size(); ++s) EXPECT_EQ(Items(int(s) + 1), c.Items[s]) << s;
        EXPECT_EQ(handler->Categories()->Count(), int(c.Items.size()));
        // Building again adds nothing.
        handler->Build();
        EXPECT_EQ(Sections()->SectionCount(), c.Sections.size());
    }
}

TEST_F(ToolPanelActionsTest, ItemsCarryHintsAndPicturesAndStartAsSectionsExpandedSays)
{
    for (bool expanded : {false, true}) {
        SetUp();
        auto handler = Handler(false, expanded);
        EXPECT_TRUE(Sections()->Expanded(0)) << "the panel's own section is left alone";
        for (int s = 1; s < Sections()->SectionCount(); ++s) EXPECT_EQ(Sections()->Expanded(s), expanded);
        // Section 2 is "2. Rotation" and its item 1 is Flip. The hint keeps its "&", as cleaning
        // concerns captions.
        EXPECT_EQ(Sections()->Item(2, 1).Hint, QStringLiteral("hint of &Flip"));
        // The item's button shows the caption as written, its "&" no mnemonic.
        EXPECT_EQ(Sections()->ItemButton(1, 0)->text(), QStringLiteral("Auto Levels"));
    }
    SetUp();
    auto handler = Handler(true);
    // The item's caption is "Save & Close", but a button shows "&&" as one "&" and would take a
    // single one as a mnemonic, so its text doubles it.
    EXPECT_EQ(Sections()->ItemButton(1, 0)->text(), QStringLiteral("Save && Close"));
}

TEST_F(ToolPanelActionsTest, AClickedItemRunsItsActionAndThePanelsOwnHandlerIsKeptAside)
{
    int oldClicks = 0;
    // Set before the handler is built, to show that building puts the handler's own click in its
    // place: the count has to stay 0.
    Sections()->OnItemClick =
        TEvent<void(TPersistent*, int, int)>::FromFunction([&](TPersistent*, int, int) { ++oldClicks; }, this);
    auto handler = Handler(false);
    // With one section of the panel's own, section 2 is the second category, and its item 1 is
    // Flip.
    Sections()->ClickItem(2, 1);
    ASSERT_EQ(Triggered.size(), 1);
    EXPECT_EQ(Triggered.first()->text(), QStringLiteral("&Flip"));
    Sections()->ClickItem(1, 0);
    EXPECT_EQ(Triggered.last()->text(), QStringLiteral("&Auto Levels"));
    // The panel's own section and places outside the categories run nothing.
    Sections()->AddItem(0, TSectionItem{QStringLiteral("own")});
    Sections()->ClickItem(0, 0);
    // Section 7 lies behind the last category and item 9 behind the last action of the first one;
    // both have to be ignored, not raise an error.
    handler->ItemClick(nullptr, 7, 0);
    handler->ItemClick(nullptr, 1, 9);
    EXPECT_EQ(Triggered.size(), 2);
    EXPECT_EQ(oldClicks, 0);
}

TEST_F(ToolPanelActionsTest, AnInvisibleActionLeavesAnEmptyDisabledLineUntilItShowsAgain)
{
    auto handler = Handler(false);
    QAction* flip = Actions[4];
    // The hidden action keeps its place in the list, so the items after it would not shift and an
    // index still leads to the same action.
    flip->setVisible(false);
    Actions[1]->setEnabled(false);
    flip->setToolTip(QStringLiteral("new hint"));
    handler->Refresh();
    EXPECT_EQ(Sections()->Item(2, 1).Caption, QString());
    EXPECT_FALSE(Sections()->Item(2, 1).Enabled);
    EXPECT_EQ(Sections()->Item(2, 1).Hint, QStringLiteral("new hint"));
    EXPECT_FALSE(Sections()->Item(1, 0).Enabled);
    // A disabled action that is still visible keeps its caption; only the hidden one loses it.
    EXPECT_EQ(Sections()->Item(1, 0).Caption, QStringLiteral("Auto Levels"));
    Sections()->ClickItem(2, 1);
    EXPECT_TRUE(Triggered.isEmpty());

    flip->setVisible(true);
    handler->Refresh();
    EXPECT_EQ(Sections()->Item(2, 1).Caption, QStringLiteral("Flip"));
    EXPECT_TRUE(Sections()->Item(2, 1).Enabled);
}

TEST_F(ToolPanelActionsTest, RefreshBuildsFirstAndNothingIsBuiltWithoutPanelOrActions)
{
    TAdvToolPanelActionHandler noPanel;
    noPanel.SetActionList(Actions);
    noPanel.Refresh();
    EXPECT_FALSE(noPanel.Built());

    TAdvToolPanelActionHandler noActions;
    noActions.SetToolPanel(Panel.get());
    noActions.Build();
    EXPECT_FALSE(noActions.Built());
    // Neither attempt may leave a trace on the shared panel, which still has just its own section.
    EXPECT_EQ(Sections()->SectionCount(), 1);

    TAdvToolPanelActionHandler handler;
    handler.SetToolPanel(Panel.get());
    handler.SetActionList(Actions);
    // Build is not called here: Refresh has to do it. ShowEmptyCategory is left as it is by
    // default, and the blank categories appear, which gives 1 + 2 + 2 = 5 sections.
    handler.Refresh();
    EXPECT_TRUE(handler.Built());
    EXPECT_EQ(Sections()->SectionCount(), 5) << "the panel's own, the two blank categories and two numbered";
}

TEST(ToolPanelCaptions, AmpersandsAreCleaned)
{
    // A pair becomes one "&" and a single one is dropped, read from the left: in "a&&&b" the first
    // two give "&" and the third vanishes before the b. A lone one at the end is dropped too, and
    // four make two.
    const std::pair<const char*, const char*> cases[] = {
        {"&Save && Close", "Save & Close"},
        {"Save &As...", "Save As..."},
        {"a&&&b", "a&b"},
        {"trailing&", "trailing"},
        {"&&&&", "&&"},
        {"", ""},
    };
    for (const auto& [raw, clean] : cases)
        EXPECT_EQ(CleanActionCaption(QString::fromUtf8(raw)), QString::fromUtf8(clean)) << raw;
}

}  // namespace
}  // namespace brs
