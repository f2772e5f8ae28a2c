// The base form: the placement rules (PlaceForm), the placement kept per key in the settings store, and
// keys typed into editors kept from the shortcuts. Offscreen, on the two monitors of tests/data/screens.json:
// "First" 1280x1024 at 0,0 (primary) and "Second" 1920x1200 at 1280,0.
#include "foundation/gui/uCorvitForm.h"

#include "foundation/settings/omPublic.h"

#include "testing/TestPrinters.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace brs {
namespace {

// Tries the placement rules on plain rectangles first, then real forms against the settings store.
// The PlaceForm cases pass in the two lists below, so they do not depend on the screens present.
// The fixture tests follow a round trip: a form takes the placement under its key when its
// construction completes, and writes it back when it is destroyed. A test therefore stores values
// before making a form and reads them after deleting it. The store is shared between tests, so the
// fixture clears it before each one.
const QList<QRect> Monitors{{0, 0, 1280, 1024}, {1280, 0, 1920, 1200}};
// Indexed like Monitors. Each area is 30 pixels shorter at the bottom (994 of 1024, 1170 of 1200),
// which lets a case tell the monitor's edge from the available area's.
const QList<QRect> Available{{0, 0, 1280, 994}, {1280, 0, 1920, 1170}};

// One row of the table. Stored gives monitor, top, left, width, height and window state in that
// order, and {} stands for a value that is not stored. Top and left are offsets from the monitor's
// origin, while Current and Expected are in desktop coordinates.
struct PlaceCase {
    const char* Name;
    TFormPlacement Stored;
    QRect Current;
    int CurrentMonitor;
    QRect Expected;
    TWindowState State = wsNormal;
};

TEST(PlaceForm, AppliesTheStoredPlacementWithTheMonitorAndEdgeRules)
{
    const QRect designed(100, 50, 400, 300);
    // Worked from the rows: a left of 20 on monitor 1 becomes 1280+20 = 1300. A top of 5000 puts
    // the bottom edge on 994, so the top is 994-300 = 694. A left of 2500 on monitor 1 puts the
    // right edge on 3200, so the left is 3200-400 = 2800. A height of 1190 is cut to 1170, which
    // leaves 0 as the only top that fits.
    const PlaceCase cases[] = {
        {"nothing stored: the designed place on the primary monitor", {}, designed, 0, designed},
        {"nothing stored on the second monitor: shifted by its origin", {}, designed, 1, {1380, 50, 400, 300}},
        {"stored offsets on the second monitor", {1, 10, 20, 640, 480, 0}, designed, 0, {1300, 10, 640, 480}},
        {"a monitor past the last: the primary one", {2, 10, 20, {}, {}, {}}, designed, 1, {20, 10, 400, 300}},
        {"a top below the monitor: bottom edge on the available area's", {0, 5000, 20, {}, {}, {}}, designed, 0,
         {20, 694, 400, 300}},
        {"a left past the monitor: right edge on the monitor's", {1, 10, 2500, {}, {}, {}}, designed, 0,
         {2800, 10, 400, 300}},
        {"a title bar above every screen: moved down into the available area", {0, -50, 20, {}, {}, {}}, designed,
         0, {20, 0, 400, 300}},
        {"a top of -500", {0, -500, 20, {}, {}, {}}, designed, 0, {20, 0, 400, 300}},
        {"a left of 5000: right edge on the monitor's", {0, 10, 5000, {}, {}, {}}, designed, 0, {880, 10, 400, 300}},
        {"a title bar beside every screen: moved right", {0, 10, -390, {}, {}, {}}, designed, 0, {0, 10, 400, 300}},
        {"partly beside the screen: moved wholly onto it", {0, 10, -300, {}, {}, {}}, designed, 0, {0, 10, 400, 300}},
        {"a top of -20 (the title bar just above the screen)", {0, -20, 20, {}, {}, {}}, designed, 0, {20, 0, 400, 300}},
        {"a window taller than the room left below its top (1100 x 760 at 40 on a 994 high area)",
         {0, 400, 20, 1100, 760, {}}, designed, 0, {20, 234, 1100, 760}},
        {"partly on the second monitor: wholly on the one it opens on", {0, 10, 1100, {}, {}, {}}, designed, 0,
         {880, 10, 400, 300}},
        {"a title bar under the available area: moved up", {0, 1000, 20, {}, {}, {}}, designed, 0,
         {20, 694, 400, 300}},
        {"off every monitor: onto the nearest available area", {0, -5000, -3000, {}, {}, {}}, designed, 0,
         {0, 0, 400, 300}},
        {"a top below the second monitor: pulled up onto its available area", {1, 5000, 100, {}, {}, {}}, designed, 0,
         {1380, 870, 400, 300}},
        {"a size of zero or beyond the desktop is not used", {0, 10, 20, 0, 99999, {}}, designed, 0,
         {20, 10, 400, 300}},
        {"a size larger than the monitor's available area (stored on a larger screen): cut to it, inside it",
         {0, 100, 200, 1600, 1100, {}}, designed, 0, {0, 0, 1280, 994}},
        {"a height larger than the second monitor's area: cut, the form moved up into it",
         {1, 300, 100, 640, 1190, {}}, designed, 0, {1380, 0, 640, 1170}},
        {"a stored state", {0, 10, 20, {}, {}, 2}, designed, 0, {20, 10, 400, 300}, wsMaximized},
        {"an unknown state keeps the current one", {0, 10, 20, {}, {}, 7}, designed, 0, {20, 10, 400, 300}},
    };
    for (const PlaceCase& c : cases) {
        // The current state passed in is wsNormal and the primary monitor is index 0. The row with
        // state 7 therefore expects wsNormal, and the row with monitor 2 lands on the first
        // monitor.
        const TPlacementResult r = PlaceForm(c.Stored, c.Current, wsNormal, c.CurrentMonitor, Monitors, 0, Available);
        EXPECT_TRUE(r.Apply) << c.Name;
        EXPECT_EQ(r.Frame, c.Expected) << c.Name;
        EXPECT_EQ(r.State, c.State) << c.Name;
    }
}

TEST(PlaceForm, AFormWithoutAPlaceAndNothingStoredIsLeftToTheWindowSystem)
{
    const QRect unplaced(0, 0, 400, 300);
    TFormPlacement sizeOnly;
    sizeOnly.Width = 500;
    sizeOnly.Height = 350;
    // The last argument says that the form has no designed place. Apply and Move are separate
    // answers: the stored size is still taken, but the position in Frame is not to be used.
    const TPlacementResult r = PlaceForm(sizeOnly, unplaced, wsNormal, 0, Monitors, 0, Available, false);
    EXPECT_TRUE(r.Apply);
    EXPECT_FALSE(r.Move);
    EXPECT_EQ(r.Frame.size(), QSize(500, 350));

    // Once a top and a left are stored there is a place to restore, so Move is true although the
    // form has no designed one.
    TFormPlacement stored = sizeOnly;
    stored.Top = 40;
    stored.Left = 1500;
    EXPECT_TRUE(PlaceForm(stored, unplaced, wsNormal, 0, Monitors, 0, Available, false).Move);
}

TEST(PlaceForm, ANegativeMonitorNumberAppliesNothing)
{
    TFormPlacement stored;
    stored.Monitor = -1;
    // A value worth applying is stored as well, so the refusal comes from the monitor number
    // alone. A number past the last monitor is treated differently and falls back to the primary
    // one.
    stored.Top = 10;
    EXPECT_FALSE(PlaceForm(stored, {0, 0, 10, 10}, wsNormal, 0, Monitors, 0, Available).Apply);
}

// A form of one class that can be made under several keys.
class TSampleForm : public TCorvitForm {
public:
    // An empty key makes the form use its object name as key. With designedPlace false the form is
    // never moved here, so it counts as having no place of its own.
    explicit TSampleForm(const QString& key = QString(), QWidget* owner = nullptr, bool designedPlace = true)
        : TCorvitForm(owner, key, true)
    {
        // Set after the base constructor has run, so the base class can only find the default key,
        // and the placement under it, once construction is completed later.
        setObjectName(QStringLiteral("frmSample"));
        auto* layout = new QVBoxLayout(this);
        // Made before the button, and Qt's tab order follows creation, so Tab goes from the editor
        // to the button. The shortcut test relies on this.
        Edit = new QLineEdit(this);
        Button = new QPushButton(QStringLiteral("Go"), this);
        layout->addWidget(Edit);
        layout->addWidget(Button);
        resize(400, 300);
        // Besides setting the position, move() sets Qt::WA_Moved, the attribute by which Qt knows
        // that a window was given a place.
        if (designedPlace)
            move(100, 50);
    }
    QLineEdit* Edit;
    QPushButton* Button;
};

// The value names kept per form key. SetUp deletes them by this list, so a name left out would
// carry over from one test to the next.
const char* const ValueNames[] = {"WindowState", "Top", "Left", "Width", "Height", "Position", "Monitor"};

class CorvitForm : public ::testing::Test {
protected:
    // Forms write their placement when they are destroyed, so earlier tests leave values behind. A
    // test that uses a new key must add it to the list here, or it may start with an old
    // placement.
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::screens().size(), 2) << "the tests expect the two offscreen monitors";
        for (const char* key : {"frmSample", "catTreePopup", "imgZoom", "Docked"})
            for (const char* name : ValueNames)
                DeleteFromRegistry(TCorvitForm::SettingsSection(key), name);
    }
    // Gives an empty Variant when nothing is stored under the name.
    static Variant Stored(const QString& key, const char* name)
    {
        return ReadFromRegistry(TCorvitForm::SettingsSection(key), name, Variant());
    }
    // Takes top before left, the reverse of QRect and QPoint, and both are offsets from the given
    // monitor's origin. WindowState and Position are not written.
    static void Store(const QString& key, int top, int left, int width, int height, int monitor)
    {
        const QString section = TCorvitForm::SettingsSection(key);
        WriteToRegistry(section, "Top", top);
        WriteToRegistry(section, "Left", left);
        WriteToRegistry(section, "Width", width);
        WriteToRegistry(section, "Height", height);
        WriteToRegistry(section, "Monitor", monitor);
    }
};

TEST_F(CorvitForm, AFirstFormKeepsItsDesignAndStoresItsPlacementTypedWhenItGoes)
{
    auto* form = NewForm<TSampleForm>();
    EXPECT_EQ(form->Key(), "frmSample");
    EXPECT_EQ(form->pos(), QPoint(100, 50));
    EXPECT_EQ(form->size(), QSize(400, 300));
    EXPECT_EQ(FormPosition(form), poDesigned);
    form->move(1500, 40);
    form->resize(500, 350);
    // Destroying the form is what writes the values read below. The form stood at x 1500, so the
    // left is stored as 1500-1280 = 220 on monitor 1.
    delete form;

    EXPECT_TRUE(Stored("frmSample", "WindowState").IsStr()) << "a byte value is written as text";
    EXPECT_EQ(Stored("frmSample", "WindowState").ToString(), "0");
    EXPECT_EQ(Stored("frmSample", "Position").ToString(), "0");
    EXPECT_EQ(Stored("frmSample", "Monitor").VarType(), varInteger);
    EXPECT_EQ(Stored("frmSample", "Monitor").ToInt(), 1);
    EXPECT_EQ(Stored("frmSample", "Left").ToInt(), 220) << "relative to the second monitor";
    EXPECT_EQ(Stored("frmSample", "Top").ToInt(), 40);
    EXPECT_EQ(Stored("frmSample", "Width").ToInt(), 500);
    EXPECT_EQ(Stored("frmSample", "Height").ToInt(), 350);
}

TEST_F(CorvitForm, AFirstFormWithoutADesignedPlaceOpensOnScreenAndNotPinnedToTheCorner)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ASSERT_EQ(screen, QRect(0, 0, 1280, 1024));
    auto* form = NewForm<TSampleForm>(QString(), nullptr, false);
    EXPECT_FALSE(form->testAttribute(Qt::WA_Moved)) << "nothing stored: the form is not moved";
    form->show();
    EXPECT_NE(form->pos(), QPoint(0, 0));
    EXPECT_TRUE(screen.contains(form->frameGeometry())) << form->frameGeometry().x() << "," << form->frameGeometry().y();
    // Copied before the form is deleted. The primary monitor's origin is 0,0, so the stored
    // offsets equal this desktop position.
    const QPoint shown = form->pos();
    delete form;
    EXPECT_EQ(Stored("frmSample", "Top").ToInt(), shown.y());
    EXPECT_EQ(Stored("frmSample", "Left").ToInt(), shown.x());
}

TEST_F(CorvitForm, AStoredPlaceOffTheScreensComesBackWithItsTitleBarVisible)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    for (const auto& [top, left] : {std::pair{-500, 40}, std::pair{40, 5000}}) {
        // Has to be repeated on each round, because the form of the round before wrote its
        // corrected placement when it was destroyed.
        Store("frmSample", top, left, 300, 200, 0);
        std::unique_ptr<TSampleForm> form(NewForm<TSampleForm>());
        form->show();
        // Takes the top 30 pixels at the form's position as its title bar. The strip must lie
        // wholly in the available area, not merely touch it.
        const QRect titleBar(form->pos(), QSize(form->width(), 30));
        EXPECT_TRUE(area.contains(titleBar)) << "stored top " << top << ", left " << left << ": at "
                                             << form->x() << "," << form->y();
    }
}

TEST_F(CorvitForm, TwoKeysOfOneFormClassKeepTheirOwnPlacements)
{
    {
        // The inner block destroys both forms at its end, so both placements are written before
        // the second pair is made and reads them.
        std::unique_ptr<TSampleForm> popup(NewForm<TSampleForm>("catTreePopup"));
        std::unique_ptr<TSampleForm> zoom(NewForm<TSampleForm>("imgZoom"));
        popup->move(200, 120);
        popup->resize(300, 500);
        zoom->show();
        zoom->move(1600, 300);
        zoom->resize(640, 480);
    }
    std::unique_ptr<TSampleForm> popup(NewForm<TSampleForm>("catTreePopup"));
    std::unique_ptr<TSampleForm> zoom(NewForm<TSampleForm>("imgZoom"));
    EXPECT_EQ(popup->Key(), "catTreePopup");
    EXPECT_EQ(QRect(popup->pos(), popup->size()), QRect(200, 120, 300, 500));
    EXPECT_EQ(QRect(zoom->pos(), zoom->size()), QRect(1600, 300, 640, 480));
    EXPECT_EQ(MonitorOf(zoom.get()), QGuiApplication::screens().at(1));
    zoom->show();
    EXPECT_EQ(QRect(zoom->pos(), zoom->size()), QRect(1600, 300, 640, 480)) << "showing keeps the restored place";
}

TEST_F(CorvitForm, TheStoredPositionRuleIsNeverUsedToPlaceTheForm)
{
    Store("frmSample", 30, 40, 300, 200, 0);
    WriteToRegistry(TCorvitForm::SettingsSection("frmSample"), "Position", Variant::FromByte(poScreenCenter));
    // Made without NewForm, so construction is still open and the position rule can be set before
    // the placement is read.
    auto form = std::make_unique<TSampleForm>();
    SetFormPosition(form.get(), poScreenCenter);
    form->show();  // a form made with plain new completes its construction when first shown
    EXPECT_TRUE(form->Constructed());
    // Completing the construction sets the rule back to poDesigned. Otherwise showing the form
    // would centre it and lose the stored place.
    EXPECT_EQ(FormPosition(form.get()), poDesigned);
    EXPECT_EQ(QRect(form->pos(), form->size()), QRect(40, 30, 300, 200));
}

TEST_F(CorvitForm, AFormThatKeepsNoPlacementIsCentredByItsPositionRule)
{
    Store("frmSample", 30, 40, 300, 200, 0);
    auto form = std::make_unique<TSampleForm>();
    // Must come before show(), which completes the construction and would apply the stored
    // placement.
    form->SetStoreToRegistry(false);
    SetFormPosition(form.get(), poScreenCenter);
    form->show();
    // Centred on the whole monitor, 1024 high, and not on the 994 of the available area.
    EXPECT_EQ(form->pos(), CentreOnMonitor(form->frameGeometry().size(), QRect(0, 0, 1280, 1024)));
    form.reset();
    // The form itself is 400 wide, so writing its placement would have replaced the 300.
    EXPECT_EQ(Stored("frmSample", "Width").ToInt(), 300) << "nothing is written";
}

TEST_F(CorvitForm, SettingAKeyAppliesThePlacementStoredUnderIt)
{
    Store("imgZoom", 100, 200, 320, 240, 1);
    std::unique_ptr<TSampleForm> form(NewForm<TSampleForm>());
    form->show();
    // The form is already shown at its designed place, so the new key must move it at once: 200 on
    // monitor 1 is 1280+200 = 1480.
    form->SetKey("imgZoom");
    EXPECT_EQ(QRect(form->pos(), form->size()), QRect(1480, 100, 320, 240));
}

TEST_F(CorvitForm, ADamagedValueIsSkippedAndTheRestApplied)
{
    Store("frmSample", 30, 40, 300, 200, 0);
    // Text where a number is expected. Each value is judged by itself, so left, width and height
    // are still applied and the top stays at 50.
    WriteToRegistry(TCorvitForm::SettingsSection("frmSample"), "Top", "thirty");
    std::unique_ptr<TSampleForm> form(NewForm<TSampleForm>());
    EXPECT_EQ(QRect(form->pos(), form->size()), QRect(40, 50, 300, 200)) << "the top stays the designed one";
}

TEST_F(CorvitForm, ADockedFormLeavesItsStoredPlacementUnchanged)
{
    Store("Docked", 30, 40, 300, 200, 0);
    QWidget host;
    auto* form = NewForm<TSampleForm>("Docked", &host);
    // Without the window flag the form is a plain child, and its geometry is relative to the host.
    // Written to the store, the 100 x 100 would replace the size kept for the form as a window.
    form->setWindowFlags(Qt::Widget);  // docked into the host
    form->setGeometry(5, 5, 100, 100);
    delete form;
    EXPECT_EQ(Stored("Docked", "Width").ToInt(), 300);
    EXPECT_EQ(Stored("Docked", "Top").ToInt(), 30);
}

TEST_F(CorvitForm, KeysTypedIntoAnEditorAreNotShortcutsButTabStillMovesOn)
{
    std::unique_ptr<TSampleForm> form(NewForm<TSampleForm>());
    int triggered = 0;
    // A printing key, an editing key, a standard command and a combination that does not change
    // the text, so the rule is tried on more than plain letters.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_A), QKeySequence(Qt::Key_Delete),
                                    QKeySequence(QKeySequence::Copy), QKeySequence(Qt::CTRL | Qt::Key_B)}) {
        auto* action = new QAction(form.get());
        action->setShortcut(key);
        QObject::connect(action, &QAction::triggered, [&] { ++triggered; });
        form->addAction(action);
    }
    form->show();
    form->activateWindow();
    // Qt gives shortcuts only to the active window, so without this wait a count of zero would
    // prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->Edit->setFocus();
    form->Edit->setText("xy");
    form->Edit->setCursorPosition(1);

    QTest::keyClick(form->Edit, Qt::Key_A);
    QTest::keyClick(form->Edit, Qt::Key_Delete);
    QTest::keyClick(form->Edit, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(form->Edit, Qt::Key_B, Qt::ControlModifier);
    // With the cursor between x and y, A gives "xay" and Delete removes the y. Ctrl+C and Ctrl+B
    // leave the text as it is.
    EXPECT_EQ(form->Edit->text(), "xa");
    EXPECT_EQ(triggered, 0);

    QTest::keyClick(form->Edit, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form->Button);
    QTest::keyClick(form->Button, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClick(form->Button, Qt::Key_A);
    EXPECT_EQ(triggered, 2) << "outside an editor the shortcuts work";
}

}  // namespace
}  // namespace brs
