// The section panel: sections of clickable items, expanding and collapsing, the double click on a caption,
// disabled items and the section's own control.
#include "viewer/panels/uSectionPanel.h"

#include "foundation/base/SysUtils.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace brs {
namespace {

// Drives a shown panel with real mouse events and compares its state with the clicks it reports.
// The setup makes an expanded section with an enabled and a disabled item, and a collapsed one
// without items. The section indexes returned there address everything later, and the click event
// adds section and item pairs to a list that the tests count.
class SectionPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Panel.resize(240, 400);
        Loading = Panel.AddSection(QStringLiteral("Loading"));
        // The true is the enabled state and the 7 the tag; the second item is disabled, so that
        // its clicks can be seen to do nothing.
        Panel.AddItem(Loading, {QStringLiteral("First"), QStringLiteral("the first"), {}, true, 7});
        Panel.AddItem(Loading, {QStringLiteral("Second"), {}, {}, false, 0});
        Settings = Panel.AddSection(QStringLiteral("Settings"), false);
        Panel.OnItemClick = TSectionItemClickEvent::FromFunction(
            [this](TPersistent*, int Section, int Item) { Clicks.push_back({Section, Item}); }, this);
        Panel.show();
        // Visibility checks and mouse clicks need a window that is really up, so the setup waits
        // for it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Panel));
    }
    TSectionPanel Panel;
    int Loading = -1, Settings = -1;
    std::vector<std::pair<int, int>> Clicks;
};

TEST_F(SectionPanelTest, ItemsCarryTheirCaptionHintAndTagAndClickOnlyWhenEnabled)
{
    EXPECT_EQ(Panel.SectionCount(), 2);
    EXPECT_EQ(Panel.ItemCount(Loading), 2);
    EXPECT_EQ(Panel.SectionCaption(Settings), QStringLiteral("Settings"));
    EXPECT_EQ(Panel.ItemButton(Loading, 0)->text(), QStringLiteral("First"));
    EXPECT_EQ(Panel.ItemButton(Loading, 0)->toolTip(), QStringLiteral("the first"));
    EXPECT_EQ(Panel.Item(Loading, 0).Tag, 7);

    QTest::mouseClick(Panel.ItemButton(Loading, 0), Qt::LeftButton);
    QTest::mouseClick(Panel.ItemButton(Loading, 1), Qt::LeftButton);  // disabled
    // A click made from code must respect the disabled state too: after three attempts the list
    // still holds one entry.
    Panel.ClickItem(Loading, 1);
    ASSERT_EQ(Clicks.size(), 1u);
    EXPECT_EQ(Clicks[0], std::make_pair(Loading, 0));

    Panel.SetItemEnabled(Loading, 1, true);
    QTest::mouseClick(Panel.ItemButton(Loading, 1), Qt::LeftButton);
    ASSERT_EQ(Clicks.size(), 2u);
    EXPECT_EQ(Clicks[1], std::make_pair(Loading, 1));
    Panel.SetItemCaption(Loading, 1, QStringLiteral("Renamed"));
    EXPECT_EQ(Panel.ItemButton(Loading, 1)->text(), QStringLiteral("Renamed"));
}

TEST_F(SectionPanelTest, ExpandCollapseAndDoubleClickOnTheCaption)
{
    QToolButton* item = Panel.ItemButton(Loading, 0);
    EXPECT_TRUE(Panel.Expanded(Loading));
    EXPECT_TRUE(item->isVisible());
    EXPECT_FALSE(Panel.Expanded(Settings));

    QTest::mouseDClick(Panel.SectionHeader(Loading), Qt::LeftButton);
    EXPECT_FALSE(Panel.Expanded(Loading));
    EXPECT_FALSE(item->isVisible());
    // The caption's label covers part of the header, so a double click that lands on it has to
    // toggle the section as well.
    QTest::mouseDClick(Panel.SectionHeader(Loading)->findChild<QLabel*>(), Qt::LeftButton);
    EXPECT_TRUE(Panel.Expanded(Loading));
    EXPECT_TRUE(item->isVisible());

    // The arrow toggles with a single click.
    QTest::mouseClick(Panel.SectionHeader(Settings)->findChild<QToolButton*>(), Qt::LeftButton);
    EXPECT_TRUE(Panel.Expanded(Settings));
}

TEST_F(SectionPanelTest, HiddenSectionsAndTheSectionsControl)
{
    auto* control = new QLabel(QStringLiteral("control"));
    Panel.SetSectionControl(Settings, control);
    Panel.SetExpanded(Settings, true);
    EXPECT_TRUE(control->isVisible());
    Panel.SetSectionVisible(Settings, false);
    EXPECT_FALSE(control->isVisible());
    EXPECT_FALSE(Panel.SectionHeader(Settings)->isVisible());
    // Hiding did not collapse the section: its control comes back without another SetExpanded.
    Panel.SetSectionVisible(Settings, true);
    EXPECT_TRUE(control->isVisible());

    // Settings has no items, so even index 0 is out of range, as section 5 is with two sections.
    EXPECT_THROW(Panel.Item(Settings, 0), Exception);
    EXPECT_THROW(Panel.SetExpanded(5, true), Exception);
    Panel.Clear();
    EXPECT_EQ(Panel.SectionCount(), 0);
}

}  // namespace
}  // namespace brs
