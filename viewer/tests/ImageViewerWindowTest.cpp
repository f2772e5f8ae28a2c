// The viewer window offscreen: its panels at the first start and as a later start finds them, a damaged layout file,
// the panels menu, the caption following the image, the close question, the image properties part in its panel (a
// stand-in part here) and the open-image hook the batch frame calls.
#include "viewer/window/formImageViewerFull.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/objects/OM.h"
#include "foundation/settings/omPublic.h"
#include "model/uImagePropsPart.h"
#include "model/uWallSched_Collections.h"
#include "model/uWallSched_ImageItem.h"
#include "model/uWallSched_Model.h"
#include "model/uWallSched_Options.h"
#include "shell/ufBatchProcessor.h"
#include "viewer/frame/ufImageViewer.h"
#include "viewer/panels/uSectionPanel.h"
#include "viewer/panels/uToolPanelActions.h"
#include "viewer/panels/uToolPanels.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

#include <memory>

namespace brs {
namespace {

// The image properties part as the window sees it: a plain widget that records what it is told.
class TStandInPropsPart : public IImagePropsPart {
public:
    // As the real part, it goes with its widget.
    explicit TStandInPropsPart(QWidget* Parent) : FWidget(new QWidget(Parent))
    {
        // Gives a test access to the part that the window's factory call created, as the factory
        // hands the part to the window alone.
        Made = this;
        // The widget's destroyed signal is what frees the part, so both go when the Qt parent
        // deletes its children. Deleting the part by hand would leave this lambda with a dangling
        // this.
        QObject::connect(FWidget, &QObject::destroyed, [this] { delete this; });
    }
    ~TStandInPropsPart() override
    {
        // A newer part may have taken the slot over by now, and it must stay registered when an
        // older one goes.
        if (Made == this) Made = nullptr;
    }
    QWidget* Widget() override { return FWidget; }
    // Kept in a static, so it can still be read after the window and its part are gone, as the
    // open-image test does.
    void SetModel(TImageModel* Model) override { LastModel = Model; }
    void SetCatalog(TCatalog* Catalog) override { FCatalog = Catalog; }
    TCatalog* Catalog() const override { return FCatalog; }
    void SetImageItem(TImageItem* Item) override { FItem = Item; }
    TImageItem* ImageItem() const override { return FItem; }
    void QueueRefresh() override { ++Refreshes; }
    bool CheckUnsavedChanges() override { return false; }
    bool Modified() const override { return false; }
    TXMP* GetXMP() override { return nullptr; }
    QAction* RatingAction(int) const override { return nullptr; }
    QAction* DetailProfilesAction() const override { return nullptr; }

    // Counts the refresh requests, so a test can tell being handed an image from being told to
    // reload it.
    int Refreshes = 0;
    static inline TStandInPropsPart* Made = nullptr;
    static inline TImageModel* LastModel = nullptr;

private:
    // Belongs to the parent given to the constructor; the part has no life beyond it.
    QWidget* FWidget;
    TCatalog* FCatalog = nullptr;
    TImageItem* FItem = nullptr;
};

// The window's stored placement, gone.
void ForgetPlacement()
{
    // The values are deleted one by one from the section the form uses under this name; a value
    // not in the list would survive into the next test.
    for (const char* name : {"WindowState", "Top", "Left", "Width", "Height", "Position", "Monitor"})
        DeleteFromRegistry(TCorvitForm::SettingsSection(QStringLiteral("frmImageViewerFull")),
                           QString::fromLatin1(name));
}

// Gives each test a clean start: no stored placement, no panels file, no properties part, and two
// images on disk in a new collection. The fixture holds the window, so a test can close it and
// open another that reads what the first one wrote.
class ImageViewerWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Cleared before the test as well as after it, since a run that was broken off may have
        // left its settings and panels file behind.
        ForgetPlacement();
        QFile::remove(TfrmImageViewerFull::PanelsFile());
        // QFile::open creates a file but no folder, so the damaged-layout test could not write its
        // file if this folder were missing.
        QDir().mkpath(QFileInfo(TfrmImageViewerFull::PanelsFile()).path());
        // With an empty factory the window makes no details panel; one left over from another test
        // would add an entry to the panels menu.
        SetImagePropsPartFactory({});
        TStandInPropsPart::Made = nullptr;
        ASSERT_TRUE(Dir.isValid());
        Collection.reset(NewObject<TImageCollection>(nullptr));
        for (int i = 0; i < 2; ++i) {
            const QString name = Dir.filePath(QStringLiteral("IMG_%1.jpg").arg(i));
            QImage picture(80, 60, QImage::Format_RGB32);
            // The pictures differ in red alone, 40 for the first and 140 for the second. With one
            // flat colour, any pixel can stand for the whole picture.
            picture.fill(QColor(40 + 100 * i, 120, 200));
            ASSERT_TRUE(picture.save(name, "JPG"));
            // The item is created under the collection's item list. Images keeps bare pointers to
            // it, which are of use only until TearDown resets the collection.
            auto* image = NewObject<TImageItem>(Collection->Items());
            image->FileName = name;
            image->SetGUID(TOMService::NewGUID());
            Images.push_back(image);
        }
    }
    void TearDown() override
    {
        // The window goes first because it may still show one of the collection's images. It also
        // writes its layout on the way out, so the panels file and the placement are removed after
        // it.
        Window.reset();
        Collection.reset();
        SetImagePropsPartFactory({});
        QFile::remove(TfrmImageViewerFull::PanelsFile());
        ForgetPlacement();
    }
    // A window made and shown as the hosts make it (its read-ahead off).
    TfrmImageViewerFull* Open()
    {
        // The new window is constructed before reset destroys the one held so far. A test that
        // wants the new window to read the old one's layout must therefore call Close first.
        Window.reset(NewForm<TfrmImageViewerFull>(nullptr));
        Window->GetOptions()->UseReadAhead = false;
        Window->show();
        // A fatal assertion needs a function returning void, so this helper uses the non-fatal
        // kind.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
        return Window.get();
    }
    // The window written away (its layout with it).
    void Close() { Window.reset(); }
    void ShowAndWait(TImageItem* Item)
    {
        // The image is there once the viewer's refresh timer has stopped, which may take up to 3
        // seconds; processEvents then lets calls queued meanwhile run. A failure here ends this
        // helper but not the test that called it.
        Window->ShowImage(Item, false, true, false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Window->fraImageViewer1->timRefresh->isActive(); }, 3000));
        QApplication::processEvents();
    }
    // The panels menu as it pops up: caption and check of each entry.
    QStringList PanelsMenu()
    {
        // The menu is filled on demand, so it is filled anew before its entries are read. The
        // result keeps the menu's order, with "+" before a checked entry and "-" before the
        // others.
        Window->FillPanelsMenu();
        QStringList entries;
        for (QAction* a : Window->pmPanels->actions()) entries << (a->isChecked() ? "+" : "-") + a->text();
        return entries;
    }
    // The first start's layout: only "Image Editing" shows, locked, its first category open.
    void ExpectFirstLayout()
    {
        EXPECT_TRUE(Window->spnEffects->Shown());
        EXPECT_TRUE(Window->spnEffects->Locked());
        EXPECT_FALSE(Window->spnEffects->isFloating());
        // The lock shows in the dock itself: without any feature the user can neither close, move
        // nor float it.
        EXPECT_EQ(Window->spnEffects->features(), QDockWidget::NoDockWidgetFeatures);
        EXPECT_FALSE(Window->spnActions->Shown());
        TSectionPanel* sections = Window->spnEffects->Sections();
        // Fatal, because the checks below reach up to section 2.
        ASSERT_GT(sections->SectionCount(), 2);
        EXPECT_EQ(sections->SectionCaption(0), QStringLiteral("Main Actions"));
        // Section 0 is the panel's own "Main Actions", so the frame's first category is section 1
        // and its second, still closed, is section 2.
        EXPECT_TRUE(sections->Expanded(1));
        EXPECT_FALSE(sections->Expanded(2));
    }

    QTemporaryDir Dir;
    // Takes its answers from Press and records each question in Requests. It is declared before
    // the scope that points at it, so the scope, destroyed in reverse order, ends first.
    TScriptedMessageDialogs Dialogs;
    TMessageDialogsScope DialogsScope{&Dialogs};
    TOwnedPtr<TImageCollection> Collection;
    std::vector<TImageItem*> Images;
    std::unique_ptr<TfrmImageViewerFull> Window;
};

TEST_F(ImageViewerWindowTest, TheFirstStartShowsOnlyImageEditingLockedWithItsFirstCategoryOpen)
{
    Open();
    ExpectFirstLayout();
    EXPECT_EQ(Window->spnImageDetails, nullptr) << "no part installed";
    EXPECT_EQ(PanelsMenu(), (QStringList{"+Image Editing", "-Actions"}));
    // Both panels list the frame's commands after their own sections.
    EXPECT_TRUE(Window->EffectsHandler()->Built());
    EXPECT_TRUE(Window->ActionsHandler()->Built());
    // The offset is the number of sections a panel has before the frame's categories: category 0
    // is section 1 in Image Editing and section 0 in Actions.
    EXPECT_EQ(Window->EffectsHandler()->SectionOffset(), 1);
    EXPECT_EQ(Window->ActionsHandler()->SectionOffset(), 0);
    EXPECT_TRUE(Window->spnActions->Sections()->Expanded(0));
    EXPECT_TRUE(Window->tbMainActions->actions().contains(Window->fraImageViewer1->Action("actUndo")));
    // Before the first ShowImage the caption has no suffix at all; after ShowImage(nullptr) it
    // ends in "(none)".
    EXPECT_EQ(Window->windowTitle(), QStringLiteral("Tamsor - Image Viewer and Editor"));
}

TEST_F(ImageViewerWindowTest, ALaterStartFindsTheLayoutLeft)
{
    Open();
    // The panels menu brings Actions back; Image Editing is unlocked and closed.
    Window->FillPanelsMenu();
    // Actions is the last entry, and triggering it has the effect of a click: the panel's shown
    // state is switched.
    Window->pmPanels->actions().last()->trigger();
    // Unlocked, closed and Actions shown are each the opposite of the first layout, so finding
    // them after the restart proves that they were read back.
    Window->spnEffects->SetLocked(false);
    Window->spnEffects->close();
    EXPECT_EQ(PanelsMenu(), (QStringList{"-Image Editing", "+Actions"}));
    // The layout is written as the window goes, so this has to happen before the next Open.
    Close();
    ASSERT_TRUE(QFileInfo::exists(TfrmImageViewerFull::PanelsFile()));

    Open();
    EXPECT_FALSE(Window->spnEffects->Shown());
    EXPECT_FALSE(Window->spnEffects->Locked());
    EXPECT_TRUE(Window->spnActions->Shown());
    EXPECT_TRUE(Window->spnActions->isVisible());
}

TEST_F(ImageViewerWindowTest, ADamagedLayoutFileGivesTheFirstLayout)
{
    // The cases are bytes that form no settings file, a state text that is no layout, a Version of
    // 7 with no state, and an empty file. The first needs its length given, as it starts with a
    // zero byte at which a plain string would end.
    const QByteArray damaged[] = {
        QByteArray("\x00\xff\x13garbage\n[[[", 15),
        "[ToolPanels]\nVersion=1\nState=@ByteArray(not a layout)\n",
        "[ToolPanels]\nVersion=7\n",
        "",
    };
    for (const QByteArray& bytes : damaged) {
        SCOPED_TRACE(bytes.toStdString());
        QFile file(TfrmImageViewerFull::PanelsFile());
        // The Close of the round before has written a good layout; truncating replaces it, so each
        // round starts from its own damaged bytes.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        Open();
        ExpectFirstLayout();
        Close();
    }
}

TEST_F(ImageViewerWindowTest, ThePanelsMenuShowsAHiddenPanelAgain)
{
    Open();
    EXPECT_FALSE(Window->spnActions->isVisible());
    Window->FillPanelsMenu();
    QAction* actions = Window->pmPanels->actions().last();
    ASSERT_EQ(actions->text(), QStringLiteral("Actions"));
    actions->trigger();
    EXPECT_TRUE(Window->spnActions->Shown());
    EXPECT_TRUE(QTest::qWaitFor([&] { return Window->spnActions->isVisible(); }, 2000));
    // A panel squeezed to almost nothing would still count as visible, so the width is checked
    // too.
    EXPECT_GE(Window->spnActions->width(), 20);
    // A floated panel shows while floating, and goes and comes back with the window.
    Window->spnActions->setFloating(true);
    EXPECT_EQ(PanelsMenu(), (QStringList{"+Image Editing", "+Actions"}));
    Window->hide();
    EXPECT_FALSE(Window->spnActions->isVisible());
    // Marked is true while the window's hiding has taken the floating panel down with it, and
    // false again once the panel is back.
    EXPECT_TRUE(Window->spnActions->Marked);
    Window->show();
    EXPECT_TRUE(Window->spnActions->isVisible());
    EXPECT_FALSE(Window->spnActions->Marked);
}

TEST_F(ImageViewerWindowTest, TheCaptionFollowsTheImage)
{
    Open();
    ShowAndWait(Images[1]);
    EXPECT_EQ(Window->CurrentImage(), Images[1]);
    EXPECT_EQ(Window->windowTitle(), QStringLiteral("Tamsor - Image Viewer and Editor - ") + Images[1]->FileName);
    // Null is a valid argument: it leaves no current image and puts "(none)" where the file name
    // stood.
    ShowAndWait(nullptr);
    EXPECT_EQ(Window->CurrentImage(), nullptr);
    EXPECT_EQ(Window->windowTitle(), QStringLiteral("Tamsor - Image Viewer and Editor - (none)"));
}

TEST_F(ImageViewerWindowTest, ClosingWithChangesAsksAndCancelKeepsTheWindowOpen)
{
    Open();
    ShowAndWait(Images[0]);
    // The effect is run directly on the image, without a command. The check after it is fatal,
    // since with nothing modified no question would come and the rest would prove nothing.
    Window->fraImageViewer1->EffectProcessor()->EffectNegative(Window->fraImageViewer1->CurrentImage());
    ASSERT_TRUE(Window->IsModified());

    // The answer must be set before the close, because the question is asked and answered inside
    // that call.
    Dialogs.Press(mbCancel);
    Window->close();
    EXPECT_TRUE(Window->isVisible());
    // Requests adds up over the whole test: 1 here, 2 after Escape, 3 after "No", and still 3
    // after the last close.
    EXPECT_EQ(Dialogs.Requests.size(), 1u);
    EXPECT_EQ(Window->CurrentImage(), Images[0]);

    // Escape goes the same way.
    Dialogs.Press(mbCancel);
    QTest::keyClick(Window.get(), Qt::Key_Escape);
    EXPECT_TRUE(Window->isVisible());
    EXPECT_EQ(Dialogs.Requests.size(), 2u);

    Dialogs.Press(mbNo);
    Window->close();
    EXPECT_FALSE(Window->isVisible());
    EXPECT_EQ(Dialogs.Requests.size(), 3u);

    // Without changes nothing is asked.
    Open();
    // This is the image edited above; that it closes without a question shows that "No" also
    // dropped its modified state.
    ShowAndWait(Images[0]);
    Window->close();
    EXPECT_FALSE(Window->isVisible());
    EXPECT_EQ(Dialogs.Requests.size(), 3u);
}

// "No" to the close question discards the edit: the record gives the file on disk to whatever reads it next, also
// when the window is freed at once after closing (as the open-image hook frees it).
TEST_F(ImageViewerWindowTest, NoToTheCloseQuestionReturnsTheRecordToTheFile)
{
    const struct {
        const char* Road;
        bool Escape;
    } cases[] = {{"close", false}, {"Escape", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Road);
        TImageItem* image = Images[0];
        Open();
        ShowAndWait(image);
        // The middle pixel of the 80 x 60 picture, read before the edit. The negative must change
        // it, or the comparison after reloading could not tell a discarded edit from a kept one.
        const uint32_t onDisk = image->Graphic()->GetRGB(40, 30).AsInteger();
        Window->fraImageViewer1->EffectProcessor()->EffectNegative(image);
        ASSERT_NE(image->Graphic()->GetRGB(40, 30).AsInteger(), onDisk);
        Dialogs.Press(mbNo);
        if (c.Escape)
            QTest::keyClick(Window.get(), Qt::Key_Escape);
        else
            Window->close();
        ASSERT_FALSE(Window->isVisible());
        Close();  // freed before any timer runs
        // The edited picture is dropped rather than turned back: the record stays empty until Load
        // reads the file again.
        EXPECT_TRUE(image->Graphic()->IsEmpty());
        image->Load(0, 0);
        EXPECT_EQ(image->Graphic()->GetRGB(40, 30).AsInteger(), onDisk);
        // Leaves the record without a picture, so that the second case also starts by loading it.
        image->Unload();
    }
}

TEST_F(ImageViewerWindowTest, TheDetailsPanelHoldsTheImagePropertiesPartAndReloadsItForANewImage)
{
    // Set before Open, as the details panel exists only in a window made while a factory is
    // installed.
    SetImagePropsPartFactory([](QWidget* Parent) { return new TStandInPropsPart(Parent); });
    Open();
    ASSERT_NE(Window->spnImageDetails, nullptr);
    TStandInPropsPart* part = TStandInPropsPart::Made;
    ASSERT_EQ(Window->fraImageProps1, part);
    EXPECT_EQ(Window->spnImageDetails->Control(), part->Widget());
    // The details entry goes between the other two, so Actions stays last, which other tests count
    // on.
    EXPECT_EQ(PanelsMenu(), (QStringList{"+Image Editing", "-Image Details", "-Actions"}));

    // Hidden, it is given the image but not reloaded.
    ShowAndWait(Images[0]);
    EXPECT_EQ(part->ImageItem(), Images[0]);
    EXPECT_EQ(part->Refreshes, 0);
    // Shown, it reloads once for the image, and again only for another one.
    Window->AdvToolPanelTab1->ShowPanel(Window->spnImageDetails);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window->spnImageDetails->isVisible(); }, 2000));
    EXPECT_EQ(part->Refreshes, 1);
    Window->RefreshDetails();
    EXPECT_EQ(part->Refreshes, 1);
    ShowAndWait(Images[1]);
    EXPECT_EQ(part->ImageItem(), Images[1]);
    EXPECT_EQ(part->Refreshes, 2);

    auto* catalog = reinterpret_cast<TCatalog*>(this);  // only passed on, never used
    Window->SetCatalog(catalog);
    EXPECT_EQ(part->Catalog(), catalog);
    // Taken back before the fixture destroys the window, so that the frame does not go down
    // holding a pointer that is no real catalog.
    Window->fraImageViewer1->SetCatalog(nullptr);
}

TEST_F(ImageViewerWindowTest, TheOpenImageHookShowsTheImageModallyWithTheModelsOptions)
{
    // SetOpenImageWindow answers the hook it replaces. The slot is emptied first, the viewer then
    // installs its own, and putting the earlier hook back hands over the viewer's for use below.
    const TOpenImageWindow before = SetOpenImageWindow({});
    InstallImageViewerWindow();
    const TOpenImageWindow hook = SetOpenImageWindow(before);
    ASSERT_TRUE(hook);
    TOwnedPtr<TImageModel> model(NewObject<TImageModel>(nullptr));
    model->Options()->ImageBackColor = TColor(0x102030);
    model->Options()->MouseScroll = sbBrowse;
    model->Options()->UseReadAhead = false;
    // Untouched options, to compare with what the window uses when it is given no model.
    TOwnedPtr<TOptions> defaults(NewObject<TOptions>(nullptr));
    QWidget owner;

    // Runs the hook with the model (or none) and answers the window's options and view colour as it showed.
    const auto open = [&](TImageModel* Model) {
        struct {
            bool Modal = false, Shown = false, Freed = false;
            TOwnedPtr<TOptions> Options{NewObject<TOptions>(nullptr)};
            QColor View;
        } seen;
        QPointer<TfrmImageViewerFull> last;
        QTimer poll;
        // The hook does not return while its modal window is open, so the checks run from a timer
        // served by that window's event loop. The timer has to be started before the call.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* window = qobject_cast<TfrmImageViewerFull*>(QApplication::activeModalWidget());
            if (!window) return;
            last = window;
            seen.Modal = window->isModal();
            // Until the refresh has finished and the right image is current, a tick leaves the
            // window open and the next one looks again.
            if (window->fraImageViewer1->timRefresh->isActive() || window->CurrentImage() != Images[1]) return;
            seen.Shown = !window->fraImageViewer1->isbFull->Graphic()->IsEmpty();
            // The values are copied, because the window is gone by the time the hook returns.
            seen.Options->Assign(window->GetOptions());
            seen.View = window->fraImageViewer1->isbFull->palette().color(QPalette::Base);
            EXPECT_EQ(window->parentWidget(), &owner);
            window->close();
        });
        poll.start(20);
        hook(&owner, Images[1], nullptr, Model);
        seen.Freed = last.isNull();
        return seen;
    };

    SetImagePropsPartFactory([](QWidget* Parent) { return new TStandInPropsPart(Parent); });
    // The pointer is static and may hold a model from before; cleared, it shows what this call
    // passed on.
    TStandInPropsPart::LastModel = nullptr;
    const auto withModel = open(model.get());
    EXPECT_EQ(TStandInPropsPart::LastModel, model.get()) << "the details part is given the model";
    EXPECT_TRUE(withModel.Modal);
    EXPECT_TRUE(withModel.Shown);
    EXPECT_TRUE(withModel.Freed);
    EXPECT_EQ(withModel.Options->ThumbSize, 100);
    EXPECT_EQ(withModel.Options->MouseScroll, sbBrowse);
    EXPECT_EQ(withModel.Options->ImageBackColor, TColor(0x102030));
    // TColor has red in its lowest byte, so 0x102030 is red 0x30, green 0x20 and blue 0x10.
    EXPECT_EQ(withModel.View, QColor(0x30, 0x20, 0x10));

    const auto alone = open(nullptr);
    EXPECT_TRUE(alone.Shown);
    EXPECT_TRUE(alone.Freed);
    EXPECT_EQ(alone.Options->ThumbSize, 100);
    EXPECT_EQ(alone.Options->MouseScroll, defaults->MouseScroll);
    EXPECT_EQ(alone.Options->ImageBackColor, defaults->ImageBackColor);
}

}  // namespace
}  // namespace brs
