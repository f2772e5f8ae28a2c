// The classify manager and its windows over a real catalogue made by the test, with stand-ins for the image
// view, the histogram chart and the image properties part: the Exif panel's lists, bold rows and writes
// (checked with exiftool), the date dialog, the histogram window's captions, the hot-key dialog's completion
// and search, and the manager's stored settings, hot keys, current image and click message.
#include "catalog/tests/CatalogFilesSupport.h"
#include "testing/Screenshots.h"
#include "model/tests/ExifTestSupport.h"

#include "shell/classify/dialogExif.h"
#include "shell/classify/dialogHistogram.h"
#include "shell/classify/dialogHotkeyLabels.h"
#include "shell/classify/dialogSelectDate.h"
#include "shell/classify/formClassifyManager.h"
#include "shell/classify/uClassifyParts.h"
#include "shell/classify/ufClassifyManager.h"
#include "shell/classify/ufExif.h"
#include "shell/labels/dialogFindtext.h"
#include "shell/labels/dialogSelectCatalogProp.h"
#include "shell/labels/ufCatalogTree.h"
#include "shell/labels/uParamTreeView.h"
#include "shell/uBrisval.h"
#include "shell/ufCollectionViewer.h"

#include "catalog/uCatalog.h"
#include "foundation/dialogs/omPublic_filedlg.h"
#include "foundation/settings/omPublic.h"
#include "imaging/core/EnDiGrph.h"
#include "metadata/uXMP.h"
#include "model/uImagePropsPart.h"
#include "model/uWallSched_Collections.h"
#include "model/uWallSched_ImageItem.h"
#include "model/uWallSched_Model.h"
#include "model/uWallSched_Options.h"
#include "model/uWallSched_Users.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QTimer>
#include <QCalendarWidget>
#include <QCryptographicHash>
#include <QDateEdit>
#include <QDockWidget>
#include <QHash>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSplitter>
#include <QTest>
#include <QTimeEdit>
#include <QScrollBar>
#include <QTreeWidget>
#include <algorithm>

namespace brs::test {
namespace {

// ---- Stand-ins for the parts the program installs -------------------------------------------------------

// A view that counts the presses and releases it receives.
class TStandInView : public QWidget {
public:
    using QWidget::QWidget;
    // Presses and releases are counted apart, so a test can see that a click arrived complete.
    int Presses = 0, Releases = 0;
    // Starts at a position outside the view, which cannot be mistaken for the click expected at
    // (0, 0).
    QPointF LastPos{-1, -1};

protected:
    void mousePressEvent(QMouseEvent* Event) override
    {
        ++Presses;
        LastPos = Event->position();
    }
    void mouseReleaseEvent(QMouseEvent*) override { ++Releases; }
};

// Stands in for the image view by writing down what it is told to show instead of drawing. The
// last entry of Shown counts as the current image, and null when nothing was shown. The images are
// borrowed from the collection under test.
class TStandInViewer : public IClassifyViewerPart {
public:
    explicit TStandInViewer(QWidget* Parent) : FWidget(new QWidget(Parent)), FView(new TStandInView(FWidget))
    {
        QObject::connect(FWidget, &QObject::destroyed, [this] { delete this; });
        FPrevious = new QAction(QStringLiteral("&Previous Image"), FWidget);
        FNext = new QAction(QStringLiteral("&Next Image"), FWidget);
    }
    QWidget* Widget() override { return FWidget; }
    void SetOptions(const TOptions*) override {}
    void SetViewColor(TColor) override {}
    void ShowImageDelayed(TImageItem* Item) override { Shown << Item; }
    TImageItem* CurrentImage() const override { return Shown.isEmpty() ? nullptr : Shown.last(); }
    QAction* PreviousAction() const override { return FPrevious; }
    QAction* NextAction() const override { return FNext; }
    QWidget* View() const override { return FView; }
    QList<TImageItem*> Shown;
    TStandInView* StandInView() const { return FView; }

private:
    QWidget* FWidget;
    TStandInView* FView;
    QAction* FPrevious;
    QAction* FNext;
};

// Keeps what the histogram window sets, as plain fields that a test can read and also change, as
// if the user had worked the controls. The graphic is borrowed and may be null.
class TStandInChart : public IClassifyHistogramPart {
public:
    explicit TStandInChart(QWidget* Parent) : FWidget(new QWidget(Parent))
    {
        QObject::connect(FWidget, &QObject::destroyed, [this] { delete this; });
    }
    QWidget* Widget() override { return FWidget; }
    void SetGraphic(TDibGraphic* Graphic) override { FGraphic = Graphic; }
    TDibGraphic* Graphic() const override { return FGraphic; }
    // Leaves three states apart in Charted: -1 when no update was ever made, 0 for an update
    // without a graphic, and otherwise the width of the graphic charted.
    void UpdateHistogram() override { Charted = FGraphic ? FGraphic->Width() : 0; }
    void SetTitle(const QString& Value) override { Title = Value; }
    bool Channel(int Index) const override { return Channels[Index]; }
    void SetChannel(int Index, bool Checked) override { Channels[Index] = Checked; }
    int DrawStyle() const override { return Style; }
    void SetDrawStyle(int Index) override { Style = Index; }
    QString Title;
    int Charted = -1;
    bool Channels[4] = {};
    int Style = -1;

private:
    QWidget* FWidget;
    TDibGraphic* FGraphic = nullptr;
};

// Records which rating actions were triggered and how often a refresh was queued. The image, the
// catalogue and the XMP object are borrowed; Xmp stays null until a test sets it.
class TStandInProps : public IImagePropsPart {
public:
    explicit TStandInProps(QWidget* Parent) : FWidget(new QWidget(Parent))
    {
        QObject::connect(FWidget, &QObject::destroyed, [this] { delete this; });
        // Makes one action for each rating from 0 to 5, so the rating is also the index. The
        // number is captured by value, since the loop variable is gone when an action is
        // triggered.
        for (int i = 0; i <= 5; ++i) {
            FRatings[i] = new QAction(FWidget);
            QObject::connect(FRatings[i], &QAction::triggered, [this, i] { Rated << i; });
        }
        FProfiles = new QAction(QStringLiteral("D&etail Profiles"), FWidget);
    }
    QWidget* Widget() override { return FWidget; }
    void SetModel(TImageModel*) override {}
    void SetCatalog(TCatalog* Value) override { FCatalog = Value; }
    TCatalog* Catalog() const override { return FCatalog; }
    void SetImageItem(TImageItem* Item) override { FItem = Item; }
    TImageItem* ImageItem() const override { return FItem; }
    void QueueRefresh() override { ++Refreshes; }
    bool CheckUnsavedChanges() override { return false; }
    bool Modified() const override { return false; }
    TXMP* GetXMP() override { return Xmp; }
    QAction* RatingAction(int Rating) const override { return FRatings[Rating]; }
    QAction* DetailProfilesAction() const override { return FProfiles; }
    QList<int> Rated;
    int Refreshes = 0;
    TXMP* Xmp = nullptr;

private:
    QWidget* FWidget;
    TCatalog* FCatalog = nullptr;
    TImageItem* FItem = nullptr;
    QAction* FRatings[6]{};
    QAction* FProfiles;
};

// Every setting the windows under test read or write.
void ForgetSettings()
{
    // Runs before and after each test: before, so that stored values do not change the defaults
    // under test, and after, so that a window's values written on closing do not reach the next
    // test. A setting newly read by one of these windows has to be added to its section's list
    // here.
    for (const char* name : {"ExifPage", "ItemWidth", "ItemWidth2", "pnlThumb"})
        DeleteFromRegistry(QStringLiteral("Exif"), QLatin1String(name));
    for (const char* name : {"HotKeys", "DetailsWidth", "FilmStripHeight", "CatalogTreeHeight"})
        DeleteFromRegistry(QStringLiteral("ClassifyManager"), QLatin1String(name));
    for (const char* name : {"RGB", "Red", "Green", "Blue", "DrawStyle"})
        DeleteFromRegistry(QStringLiteral("Histogram"), QLatin1String(name));
    // The placements of the manager's window and of its two tool windows.
    for (const char* form : {"dlgClassifyExif", "dlgClassifyHistogram", "frmClassifyManager"})
        for (const char* name : {"WindowState", "Top", "Left", "Width", "Height", "Position", "Monitor", "DockArea"})
            DeleteFromRegistry(TCorvitForm::SettingsSection(QLatin1String(form)), QLatin1String(name));
    // Each question has two values in the section, one named KV and one named KV_Res_ followed by
    // its key, and both are removed.
    for (const char* key : {"ExifThumbCreate", "SaveExif", "AfterSaveExif", "LoadExif", "OtherExifFile", "foundCatItem",
                            "foundCatItem2"}) {
        DeleteFromRegistry(QStringLiteral("AskOnce"), QStringLiteral("KV") + QLatin1String(key));
        DeleteFromRegistry(QStringLiteral("AskOnce"), QStringLiteral("KV_Res_") + QLatin1String(key));
    }
}

// Tells whether a command changed a file: equal hashes before and after mean equal content.
// Rewriting a file with the same bytes would not be noticed.
QByteArray Hash(const QString& File)
{
    return QCryptographicHash::hash(ReadBytes(File), QCryptographicHash::Sha256);
}

class ClassifyTest : public CatalogFilesTest {
protected:
    void SetUp() override
    {
        CatalogFilesTest::SetUp();
        ForgetSettings();
        // Kept because a classify manager changes this application-wide value while it exists;
        // TearDown puts it back even if a test failed in between.
        FHelpFile = ApplicationHelpFile();
        // The factories have to be installed before a window or frame is made, as that is when the
        // parts are created. Each one notes the part it made last, so a second window in the same
        // test replaces the pointer to the first one's part.
        SetClassifyViewerFactory([this](QWidget* Parent) {
            Viewer = new TStandInViewer(Parent);
            return Viewer;
        });
        SetClassifyHistogramFactory([this](QWidget* Parent) {
            Chart = new TStandInChart(Parent);
            return Chart;
        });
        SetImagePropsPartFactory([this](QWidget* Parent) {
            Props = new TStandInProps(Parent);
            return Props;
        });
    }
    void TearDown() override
    {
        // The installed factories hold a pointer to this fixture, so they must be gone before it
        // is destroyed.
        SetClassifyViewerFactory({});
        SetClassifyHistogramFactory({});
        SetImagePropsPartFactory({});
        SetApplicationHelpFile(FHelpFile);
        ForgetSettings();
        CatalogFilesTest::TearDown();
    }
    // A JPEG with camera tags.
    QString CameraJpeg(const QString& Name)
    {
        // The tests build on these values: the orientation of 1 is the start of the quarter turns,
        // the comment "first" is the text to edit, and the make and model are what must vanish
        // when another picture is shown.
        return MakeTaggedJpeg(Files + QLatin1Char('/') + Name, 64, 48,
                              {QStringLiteral("-Make=TestCam"), QStringLiteral("-Model=T1"),
                               QStringLiteral("-DateTimeOriginal=2020:01:02 03:04:05"),
                               QStringLiteral("-Orientation=1"), QStringLiteral("-UserComment=first")});
    }
    // Finds a top-level row by its displayed name without regard to case, and gives null if there
    // is none. The names are the displayed ones, such as "Camera Maker" for the tag Make.
    static QTreeWidgetItem* Row(QTreeWidget* List, const QString& Name)
    {
        for (int i = 0; i < List->topLevelItemCount(); ++i)
            if (List->topLevelItem(i)->text(0).compare(Name, Qt::CaseInsensitive) == 0) return List->topLevelItem(i);
        return nullptr;
    }
    static QStringList Names(QTreeWidget* List)
    {
        QStringList names;
        for (int i = 0; i < List->topLevelItemCount(); ++i) names << List->topLevelItem(i)->text(0);
        return names;
    }
    // The parts the factories made last, null until then. They belong to their widgets and are not
    // deleted here.
    TStandInViewer* Viewer = nullptr;
    TStandInChart* Chart = nullptr;
    TStandInProps* Props = nullptr;

private:
    QString FHelpFile;
};

}  // namespace

// ---- Exif panel -------------------------------------------------------------------------------------------

TEST(ExifLines, SplitAtTheFirstSeparatorTrimmedAndThePseudoTagsLeftOut)
{
    struct TCase {
        const char* Line;
        const char* Name;
        const char* Value;
    };
    // The separator is an equals sign with blanks around it. The second line is therefore cut at
    // the first one and keeps "1/60 = fast" as its value, while "A=B" has no separator and becomes
    // a name with an empty value. A null name marks a line that must add no row; the lower-case
    // "qvothumb" shows that case does not matter there.
    const TCase cases[] = {
        {"Make = TestCam", "Make", "TestCam"},
        {"  Exposure  =  1/60 = fast ", "Exposure", "1/60 = fast"},
        {"Intel Byte Order", "Intel Byte Order", ""},
        {"A=B", "A=B", ""},
        {"QVOWav = x", nullptr, nullptr},
        {"qvothumb = y", nullptr, nullptr},
    };
    QTreeWidget list;
    for (const TCase& c : cases) {
        list.clear();
        TfraExif::AddExifLine(&list, QString::fromUtf8(c.Line));
        if (!c.Name) {
            EXPECT_EQ(list.topLevelItemCount(), 0) << c.Line;
            continue;
        }
        ASSERT_EQ(list.topLevelItemCount(), 1) << c.Line;
        EXPECT_EQ(list.topLevelItem(0)->text(0), QString::fromUtf8(c.Name)) << c.Line;
        EXPECT_EQ(list.topLevelItem(0)->text(1), QString::fromUtf8(c.Value)) << c.Line;
    }
}

TEST_F(ClassifyTest, ExifPanelListsTheTagsWithTheEditableRowsBoldAndStriped)
{
    const QString file = CameraJpeg(QStringLiteral("a.jpg"));
    TOwnedPtr<TImageItem> image = Record(file);
    TfraExif panel;
    panel.ImageItem = image.get();
    panel.RefreshExif();
    EXPECT_TRUE(panel.HasExif());
    EXPECT_TRUE(panel.CanUpdate());
    ASSERT_GT(panel.lvExif->topLevelItemCount(), 0);
    EXPECT_GT(panel.lvSummary->topLevelItemCount(), 0);
    const QStringList names = Names(panel.lvExif);
    EXPECT_FALSE(names.contains(QStringLiteral("QVOWav"), Qt::CaseInsensitive));
    QTreeWidgetItem* comment = Row(panel.lvExif, QStringLiteral("User Comment"));
    ASSERT_NE(comment, nullptr) << names.join(QLatin1Char('|')).toStdString();
    // Bold marks a row the user can edit. The comment is one, the camera maker further down is
    // not.
    EXPECT_TRUE(comment->font(0).bold());
    QTreeWidgetItem* make = Row(panel.lvExif, QStringLiteral("Camera Maker"));
    ASSERT_NE(make, nullptr) << names.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(make->font(0).bold());
    // The stripes begin with a coloured row, so the row at index 0 has the stripe colour.
    EXPECT_EQ(panel.lvExif->topLevelItem(0)->background(0).color(), QColor(0xDE, 0xEF, 0xF7));
    EXPECT_TRUE(panel.actRemoveExif->isEnabled());
    EXPECT_TRUE(panel.actLoadExif->isEnabled());
    EXPECT_TRUE(panel.actSaveExif->isEnabled());
}

TEST_F(ClassifyTest, ExifPanelSwitchedToAnotherImageShowsOnlyThatImagesRowsAndThumbnail)
{
    const QString first = CameraJpeg(QStringLiteral("first.jpg"));
    const QString thumbFile = WriteBytes(Files + QStringLiteral("/thumb.jpg"), JpegBytes(160, 120));
    // With "<=" exiftool takes the tag's value from the content of the named file, so the first
    // picture gets a real embedded thumbnail and the second has none.
    SetTags(first, {QStringLiteral("-ThumbnailImage<=") + thumbFile});
    const QString second = MakeTaggedJpeg(Files + QStringLiteral("/second.jpg"), 64, 48,
                                          {QStringLiteral("-Make=OtherCam"), QStringLiteral("-Model=Z9"),
                                           QStringLiteral("-FNumber=4")});
    TOwnedPtr<TImageItem> a = Record(first), b = Record(second);
    // Serves as the reference: this panel has never held the first picture, so whatever differs in
    // the other one is left over from it.
    TfraExif fresh;
    fresh.ImageItem = b.get();
    fresh.RefreshExif();

    TfraExif panel;
    panel.ImageItem = a.get();
    panel.RefreshExif();
    ASSERT_NE(Row(panel.lvExif, QStringLiteral("User Comment")), nullptr);
    EXPECT_FALSE(panel.imgThumb->pixmap().isNull());
    panel.ImageItem = b.get();
    panel.RefreshExif();

    EXPECT_TRUE(panel.HasExif());
    // The rows, their values, their bold (writable) state and their stripes are those of a panel that only ever
    // showed the second picture.
    const std::pair<QTreeWidget*, QTreeWidget*> lists[] = {{panel.lvExif, fresh.lvExif},
                                                           {panel.lvSummary, fresh.lvSummary}};
    // Both lists are compared row by row with the reference. The explicit checks against "TestCam"
    // and "T1" name the likeliest leftovers, the first picture's make and model.
    for (const auto& [list, alone] : lists) {
        const QString all = Names(list).join(QLatin1Char('|'));
        ASSERT_EQ(list->topLevelItemCount(), alone->topLevelItemCount()) << all.toStdString();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = list->topLevelItem(i);
            EXPECT_NE(row->text(1), QStringLiteral("TestCam")) << all.toStdString();
            EXPECT_NE(row->text(1), QStringLiteral("T1")) << all.toStdString();
            EXPECT_EQ(row->text(1), alone->topLevelItem(i)->text(1)) << row->text(0).toStdString();
            EXPECT_EQ(row->font(0).bold(), alone->topLevelItem(i)->font(0).bold()) << row->text(0).toStdString();
            // Holds both ways: even rows must have the stripe colour and odd rows must not, so a
            // row that kept its old colour after moving to another index fails.
            EXPECT_EQ(row->background(1).color() == QColor(0xDE, 0xEF, 0xF7), i % 2 == 0) << i;
        }
    }
    EXPECT_EQ(Names(panel.lvExif), Names(fresh.lvExif));
    EXPECT_EQ(Names(panel.lvSummary), Names(fresh.lvSummary));
    // Searches by value and not by name, so the check does not depend on how the make and model
    // rows are titled.
    const auto withValue = [&](const QString& Value) {
        for (int i = 0; i < panel.lvExif->topLevelItemCount(); ++i)
            if (panel.lvExif->topLevelItem(i)->text(1) == Value) return true;
        return false;
    };
    EXPECT_TRUE(withValue(QStringLiteral("OtherCam"))) << Names(panel.lvExif).join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(withValue(QStringLiteral("Z9")));
    EXPECT_TRUE(panel.imgThumb->pixmap().isNull());

    // Going back to no image must empty both lists and not leave the last picture's rows standing.
    panel.ImageItem = nullptr;
    panel.RefreshExif();
    EXPECT_EQ(panel.lvExif->topLevelItemCount(), 0);
    EXPECT_EQ(panel.lvSummary->topLevelItemCount(), 0);
    EXPECT_FALSE(panel.HasExif());
}

// Stepping from one picture to the next, the rows take the new values in place: selection and scrolling start
// afresh as for a list made anew, and the list of the hidden page, whose new texts its view is not told of,
// draws exactly as a panel that only ever showed the second picture.
TEST_F(ClassifyTest, ExifPanelSteppedToAnotherImageDrawsAsAPanelMadeForIt)
{
    const QString first = CameraJpeg(QStringLiteral("first.jpg"));
    const QString second = MakeTaggedJpeg(Files + QStringLiteral("/second.jpg"), 64, 48,
                                          {QStringLiteral("-Make=OtherCam"), QStringLiteral("-Model=Z9"),
                                           QStringLiteral("-FNumber=4"), QStringLiteral("-UserComment=Other")});
    TOwnedPtr<TImageItem> a = Record(first), b = Record(second);
    TfraExif stepped, fresh;
    // The panels get the same size and the same open page, because their drawings are compared
    // pixel by pixel later. Page 0 is in front, which keeps the summary list hidden while the
    // picture changes.
    for (TfraExif* panel : {&stepped, &fresh}) {
        panel->resize(420, 700);
        panel->PageControl1->setCurrentIndex(0);
        panel->show();
    }
    stepped.ImageItem = a.get();
    stepped.RefreshExif();
    QCoreApplication::processEvents();
    ASSERT_GT(stepped.lvExif->topLevelItemCount(), 3);
    // Gives the stepped panel a current row and a scrolled position, which the next refresh has to
    // drop. Without this the three checks below would hold even if nothing were reset.
    stepped.lvExif->setCurrentItem(stepped.lvExif->topLevelItem(3));
    stepped.lvExif->scrollToBottom();
    stepped.ImageItem = b.get();
    stepped.RefreshExif();
    fresh.ImageItem = b.get();
    fresh.RefreshExif();
    EXPECT_TRUE(stepped.lvExif->selectedItems().isEmpty());
    EXPECT_EQ(stepped.lvExif->currentItem(), nullptr);
    EXPECT_EQ(stepped.lvExif->verticalScrollBar()->value(), 0);

    // Brings the summary to the front in both panels; the event loop then runs so that layout and
    // pending updates are done before the drawings are taken.
    for (TfraExif* panel : {&stepped, &fresh}) panel->PageControl1->setCurrentIndex(1);
    QCoreApplication::processEvents();
    ASSERT_EQ(Names(stepped.lvSummary), Names(fresh.lvSummary));
    // Grabs the viewport alone, so the header and the frame of the list stay out of the
    // comparison.
    const QImage drawn = stepped.lvSummary->viewport()->grab().toImage();
    const QImage expected = fresh.lvSummary->viewport()->grab().toImage();
    ASSERT_FALSE(expected.isNull());
    EXPECT_TRUE(drawn == expected) << "the summary page of the stepped panel draws other rows";
    for (TfraExif* panel : {&stepped, &fresh}) panel->PageControl1->setCurrentIndex(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(stepped.lvExif->viewport()->grab().toImage() == fresh.lvExif->viewport()->grab().toImage());
}

TEST_F(ClassifyTest, ExifPanelOfAReadOnlyFileShowsNoBoldRowsAndNoWriteCommands)
{
    // A camera raw file whose metadata the program does not write (the TIFF-based kinds without the RAW
    // writing switch).
    const QString jpeg = CameraJpeg(QStringLiteral("raw.jpg"));
    const QString file = Files + QStringLiteral("/raw.nef");
    // The content is still that of the JPEG, whose tags can be written under its own name; the
    // .nef ending is what makes the panel treat it as read-only.
    ASSERT_TRUE(QFile::copy(jpeg, file));
    TOwnedPtr<TImageItem> image = Record(file);
    TfraExif panel;
    panel.ImageItem = image.get();
    panel.RefreshExif();
    EXPECT_FALSE(panel.CanUpdate());
    ASSERT_GT(panel.lvExif->topLevelItemCount(), 0);
    for (int i = 0; i < panel.lvExif->topLevelItemCount(); ++i)
        EXPECT_FALSE(panel.lvExif->topLevelItem(i)->font(0).bold())
            << panel.lvExif->topLevelItem(i)->text(0).toStdString();
    EXPECT_FALSE(panel.actRemoveExif->isEnabled());
    EXPECT_FALSE(panel.actCreateExifThumb->isEnabled());
    EXPECT_FALSE(panel.actLoadExif->isEnabled());
    // Copying the rows needs no write access, so this command stays enabled where the writing ones
    // are not.
    EXPECT_TRUE(panel.actCopyFull->isEnabled());
}

TEST_F(ClassifyTest, ExifPanelWithoutAnImageIsEmptyAndEverythingDisabled)
{
    TfraExif panel;
    panel.RefreshExif();
    EXPECT_EQ(panel.lvExif->topLevelItemCount(), 0);
    for (QAction* action : {panel.actCopyFull, panel.actCopySummary, panel.actExportExif, panel.actRemoveExif,
                            panel.actCreateExifThumb, panel.actRemoveThumbnail, panel.actSaveExif, panel.actLoadExif})
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
}

TEST_F(ClassifyTest, CommentEditWritesANewTextAndTheSameTextInOtherCaseWritesNothing)
{
    const QString file = CameraJpeg(QStringLiteral("c.jpg"));
    TOwnedPtr<TImageItem> image = Record(file);
    TfraExif panel;
    panel.ImageItem = image.get();
    panel.RefreshExif();
    QTreeWidgetItem* comment = Row(panel.lvExif, QStringLiteral("User Comment"));
    ASSERT_NE(comment, nullptr);
    // EditRow works on the list's current row, so the row to edit has to be made current first.
    panel.lvExif->setCurrentItem(comment);

    const QByteArray before = Hash(file);
    // The answer is set up before EditRow asks for it. Here it is "FIRST" for the stored "first",
    // which counts as unchanged, so the file's hash must stay the same.
    Dialogs.Type(comment->text(1).toUpper());
    panel.EditRow(panel.lvExif);
    EXPECT_EQ(Hash(file), before);

    Dialogs.Type(QStringLiteral("sunset at the pier"));
    panel.EditRow(panel.lvExif);
    EXPECT_EQ(TagOf(file, QStringLiteral("UserComment")), QStringLiteral("sunset at the pier"));
    // Reads the row through the pointer found before the edit, so the edit has to update the row
    // in place and not replace it.
    EXPECT_EQ(comment->text(1), QStringLiteral("sunset at the pier"));
    ASSERT_FALSE(Dialogs.Prompts.isEmpty());
    EXPECT_EQ(Dialogs.Prompts.last(), QStringLiteral("Enter a new comment (limited to 255 characters)"));
}

TEST_F(ClassifyTest, DateEditThroughTheDateDialogAndAQuarterTurnOfTheOrientation)
{
    const QString file = CameraJpeg(QStringLiteral("d.jpg"));
    TOwnedPtr<TImageItem> image = Record(file);
    TfraExif panel;
    panel.ImageItem = image.get();
    panel.RefreshExif();
    QTreeWidgetItem* date = Row(panel.lvExif, QStringLiteral("Date Time Original"));
    ASSERT_NE(date, nullptr) << Names(panel.lvExif).join(QLatin1Char('|')).toStdString();
    panel.lvExif->setCurrentItem(date);
    // Takes the place of the dialog's modal run: it sets the date as a user would and returns the
    // result that closing with OK gives.
    panel.ExecSelectDate = [](TdlgSelectDate* Dialog) {
        Dialog->SetDateTime(QDateTimeToDateTime(QDateTime(QDate(2021, 6, 7), QTime(8, 9, 10))));
        return int(QDialog::Accepted);
    };
    panel.EditRow(panel.lvExif);
    EXPECT_EQ(TagOf(file, QStringLiteral("DateTimeOriginal")), QStringLiteral("2021:06:07 08:09:10"));

    // A cancelled dialog writes nothing.
    const QByteArray before = Hash(file);
    // Found again instead of using the old pointer, so this step does not depend on the write
    // having kept the row object.
    date = Row(panel.lvExif, QStringLiteral("Date Time Original"));
    ASSERT_NE(date, nullptr);
    panel.lvExif->setCurrentItem(date);
    panel.ExecSelectDate = [](TdlgSelectDate*) { return int(QDialog::Rejected); };
    panel.EditRow(panel.lvExif);
    EXPECT_EQ(Hash(file), before);

    QTreeWidgetItem* orientation = Row(panel.lvExif, QStringLiteral("Orientation"));
    ASSERT_NE(orientation, nullptr);
    panel.lvExif->setCurrentItem(orientation);
    panel.EditRow(panel.lvExif);
    // The data model turns a relative quarter turn counter-clockwise: 1 (upright) becomes 8, then 3.
    EXPECT_EQ(TagOf(file, QStringLiteral("Orientation")), QStringLiteral("8"));
    // The row shows the image's own text for the orientation and not the bare number exiftool
    // reads from the file, so the two are compared through ExifValue.
    EXPECT_EQ(orientation->text(1), image->ExifValue(QStringLiteral("Orientation")));
    panel.EditRow(panel.lvExif);
    EXPECT_EQ(TagOf(file, QStringLiteral("Orientation")), QStringLiteral("3"));
}

TEST_F(ClassifyTest, RemoveExifAsksAndOnYesRemovesTheBlock)
{
    const QString file = CameraJpeg(QStringLiteral("r.jpg"));
    TOwnedPtr<TImageItem> image = Record(file);
    TfraExif panel;
    panel.ImageItem = image.get();
    panel.RefreshExif();
    const QByteArray before = Hash(file);
    // The answers are used up in the order they are given. No belongs to the first attempt, which
    // must leave the file alone; on the second, Yes answers the question and OK closes the message
    // that the Exif block is gone.
    Dialogs.Press(mbNo);
    panel.actRemoveExifExecute();
    EXPECT_EQ(Hash(file), before);
    Dialogs.Press(mbYes);
    Dialogs.Press(mbOK);
    panel.actRemoveExifExecute();
    EXPECT_EQ(TagOf(file, QStringLiteral("Make")), QString());
    ASSERT_GE(Dialogs.Requests.size(), 2u);
    EXPECT_EQ(Dialogs.Requests.back().Message, QStringLiteral("Exif is removed!"));
}

TEST_F(ClassifyTest, TheExifThumbnailIsMadeAndRemoved)
{
    const QString file = CameraJpeg(QStringLiteral("t.jpg"));
    TOwnedPtr<TImageItem> image = Record(file);
    TfraExif panel;
    panel.ImageItem = image.get();
    panel.RefreshExif();
    Dialogs.Press(mbOK);
    panel.actCreateExifThumbExecute();
    // With -b exiftool writes the raw bytes of the thumbnail, and nothing at all if the file has
    // none, so an empty answer means there is no thumbnail.
    EXPECT_FALSE(Exiftool({QStringLiteral("-b"), QStringLiteral("-ThumbnailImage"), file}).isEmpty());
    EXPECT_NE(panel.imgThumb->pixmap().width(), 0);
    panel.actRemoveThumbnailExecute();
    EXPECT_TRUE(Exiftool({QStringLiteral("-b"), QStringLiteral("-ThumbnailImage"), file}).isEmpty());
    // Just the thumbnail may go; the camera tags beside it have to survive.
    EXPECT_EQ(TagOf(file, QStringLiteral("Make")), QStringLiteral("TestCam"));
}

TEST_F(ClassifyTest, SaveExifThenLoadItIntoACopyAndAFileForAnotherImageAsksFirst)
{
    const QString source = CameraJpeg(QStringLiteral("s.jpg"));
    const QString side = Files + QStringLiteral("/s.exif");
    TScriptedFileDialogs files;
    // Puts the scripted file dialogs in place for this test. It is declared after them and so is
    // destroyed before them, which means the dialogs are taken out of use while they still exist.
    TFileDialogsScope scope(&files);
    TOwnedPtr<TImageItem> image = Record(source);
    TfraExif panel;
    panel.ImageItem = image.get();
    panel.RefreshExif();
    files.Choose(side);
    Dialogs.Press(mbOK);
    Dialogs.Press(mbOK);
    panel.actSaveExifExecute();
    ASSERT_TRUE(QFileInfo::exists(side));

    // A plain copy of the picture under the source's name elsewhere takes the tags.
    QDir().mkpath(Files + QStringLiteral("/copy"));
    // A bare JPEG without tags, so the make and comment found in it later can have come only from
    // the side file. It has the same file name as the source, which is what keeps the question
    // about another image's file from being asked.
    const QString copy = WriteBytes(Files + QStringLiteral("/copy/s.jpg"), JpegBytes(64, 48));
    TOwnedPtr<TImageItem> target = Record(copy);
    panel.ImageItem = target.get();
    panel.RefreshExif();
    files.Choose(side);
    Dialogs.Press(mbOK);
    Dialogs.Press(mbOK);
    panel.actLoadExifExecute();
    EXPECT_EQ(TagOf(copy, QStringLiteral("Make")), QStringLiteral("TestCam"));
    EXPECT_EQ(TagOf(copy, QStringLiteral("UserComment")), QStringLiteral("first"));

    // Under another name it asks; No changes nothing.
    const QString other = WriteBytes(Files + QStringLiteral("/other.jpg"), JpegBytes(64, 48));
    TOwnedPtr<TImageItem> third = Record(other);
    panel.ImageItem = third.get();
    const QByteArray before = Hash(other);
    // The earlier save and load may have asked questions too, so the number is noted here and the
    // check below looks at what this load adds.
    const size_t asked = Dialogs.AskOnceRequests.size();
    files.Choose(side);
    Dialogs.Press(mbOK);
    // Answers the second of the two questions this load asks, the one stored under OtherExifFile,
    // after the OK for the first.
    Dialogs.Press(mbNo);
    panel.actLoadExifExecute();
    EXPECT_EQ(Hash(other), before);
    ASSERT_EQ(Dialogs.AskOnceRequests.size(), asked + 2);
    EXPECT_EQ(Dialogs.AskOnceRequests.back().Key, QStringLiteral("OtherExifFile"));
}

TEST_F(ClassifyTest, ASideFileWithoutMetadataIsReportedAndNothingWritten)
{
    const QString file = CameraJpeg(QStringLiteral("n.jpg"));
    // Sixty-four equal bytes, in which no metadata can be found.
    const QString side = PutFile(QStringLiteral("junk.exif"), QByteArray(64, 'x'));
    TScriptedFileDialogs files;
    TFileDialogsScope scope(&files);
    TOwnedPtr<TImageItem> image = Record(file);
    TfraExif panel;
    panel.ImageItem = image.get();
    panel.RefreshExif();
    const QByteArray before = Hash(file);
    files.Choose(side);
    Dialogs.Press(mbOK);
    Dialogs.Press(mbOK);
    panel.actLoadExifExecute();
    EXPECT_EQ(Hash(file), before);
    ASSERT_FALSE(Dialogs.Requests.empty());
    EXPECT_EQ(Dialogs.Requests.back().Message, QStringLiteral("No data found in the specified file ") + side);
}

TEST_F(ClassifyTest, ExifSettingsOutsideTheirRangeTakeTheirDefaultsAndAreWrittenBack)
{
    // A page of 7, a width of 0 and a width that is no number are each replaced: the page becomes
    // 0 and both widths 150. The thumbnail setting is valid and is taken as it is.
    WriteToRegistry(QStringLiteral("Exif"), QStringLiteral("ExifPage"), 7);
    WriteToRegistry(QStringLiteral("Exif"), QStringLiteral("ItemWidth"), 0);
    WriteToRegistry(QStringLiteral("Exif"), QStringLiteral("ItemWidth2"), QStringLiteral("wide"));
    WriteToRegistry(QStringLiteral("Exif"), QStringLiteral("pnlThumb"), true);
    {
        // Lives in a scope of its own because the panel stores its settings when it is destroyed.
        // The page and the width changed here are read back after the scope has closed.
        TfraExif panel;
        EXPECT_EQ(panel.PageControl1->currentIndex(), 0);
        EXPECT_EQ(panel.lvSummary->columnWidth(0), 150);
        EXPECT_EQ(panel.lvExif->columnWidth(0), 150);
        EXPECT_TRUE(panel.ThumbCollapsed());
        panel.PageControl1->setCurrentIndex(1);
        panel.lvExif->setColumnWidth(0, 210);
    }
    EXPECT_EQ(ReadFromRegistry(QStringLiteral("Exif"), QStringLiteral("ExifPage"), 0).ToInt(), 1);
    // ItemWidth2 belongs to the full list, whose first column was set to 210, and ItemWidth to the
    // summary.
    EXPECT_EQ(ReadFromRegistry(QStringLiteral("Exif"), QStringLiteral("ItemWidth2"), 0).ToInt(), 210);
}

TEST_F(ClassifyTest, TheExifWindowShowsItsOwnRecordThroughTheTimer)
{
    const QString file = CameraJpeg(QStringLiteral("w.jpg"));
    TOwnedPtr<TImageItem> image = Record(file);
    std::unique_ptr<TdlgExif> window(NewForm<TdlgExif>(nullptr, false, QStringLiteral("dlgExifTest")));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Exif information..."));
    EXPECT_EQ(window->timRefresh->interval(), 200);
    // Assign copies the facts into a record the window owns, and the panel is later given that
    // record and not the caller's image.
    window->ImageItem()->Assign(image.get());
    window->ScheduleRefresh();
    EXPECT_TRUE(window->timRefresh->isActive());
    // Called directly so that the test need not wait out the 200 ms interval.
    window->timRefreshTimer();
    EXPECT_EQ(window->fraExif1->ImageItem, window->ImageItem());
    EXPECT_GT(window->fraExif1->lvExif->topLevelItemCount(), 0);
}

// ---- Date dialog ------------------------------------------------------------------------------------------

TEST_F(ClassifyTest, DateDialogTakesDayAndTimeAndMidnightLeavesTheTimePicker)
{
    std::unique_ptr<TdlgSelectDate> dialog(NewForm<TdlgSelectDate>(nullptr));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Select a date..."));
    dialog->SetDateTime(QDateTimeToDateTime(QDateTime(QDate(2019, 3, 4), QTime(5, 6, 7))));
    EXPECT_EQ(dialog->calDates->selectedDate(), QDate(2019, 3, 4));
    EXPECT_EQ(dialog->dtDate->date(), QDate(2019, 3, 4));
    EXPECT_EQ(dialog->dtTime->time(), QTime(5, 6, 7));
    // Midnight is taken as a date without a time: the day moves to 2 January 2018 and the time
    // picker keeps 05:06:07. GetDateTime then joins the two pickers.
    dialog->SetDateTime(QDateTimeToDateTime(QDateTime(QDate(2018, 1, 2), QTime(0, 0))));
    EXPECT_EQ(dialog->dtDate->date(), QDate(2018, 1, 2));
    EXPECT_EQ(dialog->dtTime->time(), QTime(5, 6, 7));
    EXPECT_EQ(DateTimeToQDateTime(dialog->GetDateTime()), QDateTime(QDate(2018, 1, 2), QTime(5, 6, 7)));
    // The date picker moves the calendar; without the time row only the day counts.
    dialog->dtDate->setDate(QDate(2017, 8, 9));
    EXPECT_EQ(dialog->calDates->selectedDate(), QDate(2017, 8, 9));
    // With the time row hidden the 05:06:07 still in the picker must not count, so the result is
    // midnight of the chosen day.
    dialog->ShowTime(false);
    EXPECT_EQ(DateTimeToQDateTime(dialog->GetDateTime()), QDateTime(QDate(2017, 8, 9), QTime(0, 0)));
}

// ---- Histogram window -------------------------------------------------------------------------------------

TEST_F(ClassifyTest, HistogramOfAnImageWithoutPixelsIsIndicativeAndWithoutImageNone)
{
    const QString file = CameraJpeg(QStringLiteral("h.jpg"));
    TOwnedPtr<TImageItem> image = Record(file);
    std::unique_ptr<TdlgHistogram> window(NewForm<TdlgHistogram>(nullptr, false, QStringLiteral("dlgHistogramTest")));
    // A stop here is needed, as the rest of the test reads through Chart, which is set only if the
    // window asked the factory for its part.
    ASSERT_EQ(window->fraHistogram1(), Chart);
    EXPECT_TRUE(Chart->Channels[0]);
    EXPECT_FALSE(Chart->Channels[1]);
    window->Image = image.get();
    window->ScheduleRefresh();
    window->timRefreshTimer();
    // The record has no pixels of its own loaded, so the chart gets the graphic of its thumbnail
    // and the caption says that the histogram is indicative.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Histogram (indicative)"));
    EXPECT_EQ(Chart->Title, QStringLiteral("h.jpg"));
    EXPECT_EQ(Chart->Graphic(), window->ThumbGraphic());
    EXPECT_GT(Chart->Charted, 0);
    EXPECT_EQ(Chart->Style, 0);
    window->Image = nullptr;
    window->ScheduleRefresh();
    window->timRefreshTimer();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Histogram (none)"));
    EXPECT_EQ(Chart->Graphic(), nullptr);
    // Changes the controls behind the window's back, as a user would. The channel at index 2 is
    // stored under Green, and a style of -1, meaning none chosen, is stored as 0.
    Chart->Channels[2] = true;
    Chart->Style = -1;
    // Closing the window stores the settings. Chart goes with its widget here and must not be used
    // afterwards.
    window.reset();
    EXPECT_TRUE(ReadFromRegistry(QStringLiteral("Histogram"), QStringLiteral("Green"), false).ToBool());
    // The fallback of 5 can be told from a stored 0, so the check fails if the style was not
    // written at all.
    EXPECT_EQ(ReadFromRegistry(QStringLiteral("Histogram"), QStringLiteral("DrawStyle"), 5).ToInt(), 0);
}

// ---- Hot-key dialog ---------------------------------------------------------------------------------------

TEST_F(ClassifyTest, HotKeyFieldCompletesToTheFirstMatchingLabelAndAnEmptiedFieldClearsItsSlot)
{
    TCatalogItemProp* beach = UserLabel(QStringLiteral("Beach"), catalog_guids::Events);
    std::unique_ptr<TdlgHotkeyLabels> dialog(NewForm<TdlgHotkeyLabels>(nullptr));
    dialog->Catalog = Catalog.get();
    EXPECT_EQ(dialog->timHotSearch->interval(), 600);
    EXPECT_EQ(dialog->Slots().size(), 12);
    dialog->LoadFields();
    // Typing starts the 600 ms search timer; its handler is then called by hand. "Bea" is
    // completed to "Beach" and the label's GUID goes into the slot with the field's index.
    dialog->dfHotProp[0]->setText(QStringLiteral("Bea"));
    EXPECT_TRUE(dialog->timHotSearch->isActive());
    dialog->timHotSearchTimer();
    EXPECT_EQ(dialog->dfHotProp[0]->text(), QStringLiteral("Beach"));
    EXPECT_EQ(dialog->Slots()[0], beach->GUID());
    EXPECT_FALSE(dialog->timHotSearch->isActive());  // taking the label starts no search
    // An emptied field must not be completed to some label; it takes the binding out of the slot.
    dialog->dfHotProp[0]->setText(QString());
    dialog->timHotSearchTimer();
    EXPECT_EQ(dialog->Slots()[0], QString());
}

TEST_F(ClassifyTest, HotKeySearchWithoutMatchReportsItAndSeveralMatchesGoThroughTheChooser)
{
    UserLabel(QStringLiteral("Beach"), catalog_guids::Events);
    TCatalogItemProp* bear = UserLabel(QStringLiteral("Bear"), catalog_guids::Events);
    std::unique_ptr<TdlgHotkeyLabels> dialog(NewForm<TdlgHotkeyLabels>(nullptr));
    dialog->Catalog = Catalog.get();
    // One GUID is given, and the slots after it stay empty. No label has this GUID, but it must
    // survive the failed search in the field next to it.
    dialog->SetSlots({QStringLiteral("{00000000-0000-0000-0000-000000000001}")});
    QString searched;
    // Notes what the search dialog was opened with and accepts it unchanged, so the search runs
    // again on "xyz" and reports that nothing matches.
    dialog->ExecFindText = [&](TdlgFindText* Find) {
        searched = Find->GetSearchText();
        EXPECT_EQ(Find->GetSearchStyle(), 2);
        return int(QDialog::Accepted);
    };
    // No match: the completion opens the search with the field's text; nothing is bound.
    dialog->dfHotProp[1]->setText(QStringLiteral("xyz"));
    dialog->timHotSearchTimer();
    EXPECT_EQ(searched, QStringLiteral("xyz"));
    ASSERT_FALSE(Dialogs.Requests.empty());
    EXPECT_EQ(Dialogs.Requests.back().Message, QStringLiteral("No item available that matches xyz."));
    EXPECT_EQ(dialog->Slots()[1], QString());
    EXPECT_EQ(dialog->Slots()[0], QStringLiteral("{00000000-0000-0000-0000-000000000001}"));

    // Two matches: the chooser picks one.
    dialog->ExecFindText = [](TdlgFindText* Find) {
        Find->SetSearchText(QStringLiteral("Bea"));
        return int(QDialog::Accepted);
    };
    // Picks "Bear" by the end of its row's text, so the test does not depend on the order in which
    // the chooser lists the two matches.
    dialog->ExecSelectProp = [&](TdlgSelectCatalogProp* Chooser) {
        EXPECT_EQ(Chooser->Props->Count(), 2);
        for (int i = 0; i < Chooser->lbProps->count(); ++i)
            if (Chooser->lbProps->item(i)->text().endsWith(QStringLiteral("Bear"))) Chooser->lbProps->setCurrentRow(i);
        return int(QDialog::Accepted);
    };
    Dialogs.Press(mbOK);
    // Starts the search for slot 2 directly, without typing and without the timer, so the other
    // slots are not involved.
    dialog->Search(2);
    EXPECT_EQ(dialog->Slots()[2], bear->GUID());
    EXPECT_EQ(dialog->dfHotProp[2]->text(), QStringLiteral("Bear"));
}

TEST_F(ClassifyTest, HotKeyDialogShowsEmptyFieldsForDeletedLabelsAndTellsWithoutACatalogue)
{
    TCatalogItemProp* beach = UserLabel(QStringLiteral("Beach"), catalog_guids::Events);
    std::unique_ptr<TdlgHotkeyLabels> dialog(NewForm<TdlgHotkeyLabels>(nullptr));
    dialog->Catalog = Catalog.get();
    // The second GUID belongs to no label in the catalogue and must give an empty field, not an
    // error.
    dialog->SetSlots({beach->GUID(), QStringLiteral("{0A000000-0000-0000-0000-000000000002}")});
    dialog->LoadFields();
    EXPECT_EQ(dialog->dfHotProp[0]->text(), QStringLiteral("Beach"));
    EXPECT_EQ(dialog->dfHotProp[1]->text(), QString());
    // Filling the fields from the slots changes their texts, and that must not count as typing, or
    // opening the dialog would start a search.
    EXPECT_FALSE(dialog->timHotSearch->isActive());

    std::unique_ptr<TdlgHotkeyLabels> none(NewForm<TdlgHotkeyLabels>(nullptr));
    none->LoadFields();
    ASSERT_FALSE(Dialogs.Requests.empty());
    EXPECT_EQ(Dialogs.Requests.back().Message, QStringLiteral("No catalog defined."));
}

// ---- Classify manager -------------------------------------------------------------------------------------

TEST_F(ClassifyTest, StoredHotKeysOfOtherLengthsOrFormsAndTheSizesWithTheirMinimum)
{
    const QString g = QStringLiteral("{11111111-2222-3333-4444-555555555555}");
    struct TCase {
        QString Stored;
        QStringList Expected;
    };
    QStringList eleven(11, g);
    QStringList thirteen(13, g);
    QStringList mixed(12, g);
    // The malformed entry contains blanks, so it is put in quotes in the stored text below and is
    // read as one entry. The other eleven keep their slots and just this one is cleared.
    mixed[3] = QStringLiteral("not a guid");
    QStringList mixedExpected(12, g);
    mixedExpected[3].clear();
    // A list with fewer than twelve entries is dropped as a whole, while one with more is cut to
    // its first twelve.
    const TCase cases[] = {
        {eleven.join(QLatin1Char(',')), QStringList(12, QString())},
        {thirteen.join(QLatin1Char(',')), QStringList(12, g)},
        {mixed.join(QLatin1Char(',')).replace(QStringLiteral("not a guid"), QStringLiteral("\"not a guid\"")),
         mixedExpected},
    };
    for (const TCase& c : cases) {
        WriteToRegistry(QStringLiteral("ClassifyManager"), QStringLiteral("HotKeys"), c.Stored);
        TfraClassifyManager frame;
        EXPECT_EQ(frame.HotLabels(), c.Expected) << c.Stored.toStdString();
    }

    // The width of 10 lies under the minimum and is raised to 50, the text "tall" is no number and
    // gives the default of 160, and 300 is kept.
    WriteToRegistry(QStringLiteral("ClassifyManager"), QStringLiteral("DetailsWidth"), 10);
    WriteToRegistry(QStringLiteral("ClassifyManager"), QStringLiteral("FilmStripHeight"), QStringLiteral("tall"));
    WriteToRegistry(QStringLiteral("ClassifyManager"), QStringLiteral("CatalogTreeHeight"), 300);
    {
        TfraClassifyManager frame;
        EXPECT_EQ(frame.DetailsWidth(), 50);
        EXPECT_EQ(frame.FilmStripHeight(), 160);
        EXPECT_EQ(frame.CatalogTreeHeight(), 300);
    }
    // Read after the frame is gone: it stores the corrected values, so the bad ones do not come
    // back at the next start.
    EXPECT_EQ(ReadFromRegistry(QStringLiteral("ClassifyManager"), QStringLiteral("DetailsWidth"), 0).ToInt(), 50);
    EXPECT_EQ(ReadFromRegistry(QStringLiteral("ClassifyManager"), QStringLiteral("FilmStripHeight"), 0).ToInt(), 160);
    EXPECT_EQ(ReadFromRegistry(QStringLiteral("ClassifyManager"), QStringLiteral("CatalogTreeHeight"), 0).ToInt(), 300);
}

TEST_F(ClassifyTest, TheHelpFileIsSetAsideWhileTheManagerExists)
{
    SetApplicationHelpFile(QStringLiteral("/opt/help/program.hlp"));
    {
        // The frame empties the help file name when it is made and puts the old one back when it
        // is destroyed, hence the inner scope.
        TfraClassifyManager frame;
        EXPECT_EQ(ApplicationHelpFile(), QString());
    }
    EXPECT_EQ(ApplicationHelpFile(), QStringLiteral("/opt/help/program.hlp"));
}

TEST_F(ClassifyTest, HotKeyTwiceAddsAndRemovesTheLabelAndRatingKeysReachTheProperties)
{
    TCatalogItemProp* beach = UserLabel(QStringLiteral("Beach"), catalog_guids::Events);
    const QString file = CameraJpeg(QStringLiteral("k.jpg"));
    TCatalogItem* item = Added(file);
    // Twelve entries with the label in the first slot. The value has to be stored before the frame
    // is made, because the frame reads its hot keys on construction.
    QStringList stored(12, QString());
    stored[0] = beach->GUID();
    WriteToRegistry(QStringLiteral("ClassifyManager"), QStringLiteral("HotKeys"), stored.join(QLatin1Char(',')));
    TfraClassifyManager frame;
    // The catalogue and the images are given before Initialize, which then makes the first image
    // current.
    frame.Catalog = Catalog.get();
    frame.Collection()->AddImage(file, false);
    frame.Initialize();
    ASSERT_NE(frame.CurrentImage(), nullptr);
    EXPECT_TRUE(frame.actHotProp[0]->isEnabled());
    EXPECT_EQ(frame.actHotProp[0]->shortcut(), QKeySequence(QStringLiteral("Ctrl+F1")));
    frame.HotKey(0);
    // The first press adds the label to the current image's catalogue item and the second removes
    // it again, so one key serves for both.
    EXPECT_TRUE(Catalog->ItemHasProp(item, beach));
    frame.HotKey(0);
    EXPECT_FALSE(Catalog->ItemHasProp(item, beach));
    frame.HotKey(1);  // an empty slot does nothing
    EXPECT_FALSE(Catalog->ItemHasProp(item, beach));

    // The film strip gives up its own Ctrl+F2 and Ctrl+E to the manager.
    EXPECT_FALSE(frame.fraCollectionViewer1->Action(QStringLiteral("actRenameOriginal"))
                     ->shortcuts()
                     .contains(QKeySequence(QStringLiteral("Ctrl+F2"))));
    EXPECT_TRUE(frame.fraCollectionViewer1->Action(QStringLiteral("actShowExif"))->shortcuts().isEmpty());

    ASSERT_NE(Props, nullptr);
    frame.actRating[3]->trigger();
    EXPECT_EQ(Props->Rated, QList<int>{3});
    EXPECT_EQ(frame.actRating[3]->shortcuts(),
              (QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+3")), QKeySequence(QStringLiteral("Alt+3"))}));
}

TEST_F(ClassifyTest, HotKeyOnAVersionImageChangesItsMainImage)
{
    TCatalogItemProp* beach = UserLabel(QStringLiteral("Beach"), catalog_guids::Events);
    const QString main = CameraJpeg(QStringLiteral("main.jpg"));
    const QString version = CameraJpeg(QStringLiteral("main_v1.jpg"));
    // Only the main picture is put into the catalogue as an item here; the other is then linked to
    // it as its version. The frame shows the version alone, so the label has to find its way to
    // the main picture's item.
    TCatalogItem* item = Added(main);
    TOwnedPtr<TImageItem> mainRecord = Record(main);
    TOwnedPtr<TImageItem> versionRecord = Record(version);
    ASSERT_TRUE(Catalog->AddVersionForImage(mainRecord.get(), versionRecord.get(), {}));
    TfraClassifyManager frame;
    frame.Catalog = Catalog.get();
    frame.Collection()->AddImage(version, false);
    frame.Initialize();
    frame.ToggleHotLabel(beach->GUID());
    EXPECT_TRUE(Catalog->ItemHasProp(item, beach));
}

TEST_F(ClassifyTest, SwitchingImagesReachesEveryPartAndPostsOneClickAtATime)
{
    const QString a = CameraJpeg(QStringLiteral("a.jpg"));
    const QString b = CameraJpeg(QStringLiteral("b.jpg"));
    const QString c = CameraJpeg(QStringLiteral("c.jpg"));
    TfraClassifyManager frame;
    frame.Catalog = Catalog.get();
    for (const QString& f : {a, b, c}) frame.Collection()->AddImage(f, false);
    frame.Initialize();
    TImageItems* images = frame.Collection()->Items();
    EXPECT_EQ(frame.CurrentImage(), images->Items(0));
    ASSERT_NE(Viewer, nullptr);
    // Comes right after Initialize has made the first image current, with no event loop in
    // between. The click on the view is still pending at that point, and afterwards just one has
    // been handled although two images were set.
    frame.SetCurrentImage(images->Items(1));
    EXPECT_TRUE(frame.ClickViewPending());
    EXPECT_EQ(Viewer->Shown.last(), images->Items(1));
    EXPECT_EQ(Props->ImageItem(), images->Items(1));
    // Two rounds, so that events posted while the first round is handled are delivered too.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(frame.ClickViewHandled(), 1);
    EXPECT_EQ(Viewer->StandInView()->Presses, 1);
    EXPECT_EQ(Viewer->StandInView()->Releases, 1);
    EXPECT_EQ(Viewer->StandInView()->LastPos, QPointF(0, 0));

    // With two rows selected, selecting more keeps the current image.
    images->Items(0)->SetMarked(true);
    images->Items(1)->SetMarked(true);
    // Ignored while images 0 and 1 are both marked. After image 0 is unmarked one marked image
    // remains, and the same call then moves the current image to index 2.
    frame.FilmStripImageSelected(images->Items(2));
    EXPECT_EQ(frame.CurrentImage(), images->Items(1));
    images->Items(0)->SetMarked(false);
    frame.FilmStripImageSelected(images->Items(2));
    EXPECT_EQ(frame.CurrentImage(), images->Items(2));
}

TEST_F(ClassifyTest, AfterApplyCopiesTheXmpIntoTheOtherMarkedFilesAndNamesThoseNotWritten)
{
    QStringList files;
    for (const char* name : {"x0.jpg", "x1.jpg", "x2.jpg", "x3.jpg", "x4.jpg"})
        files << CameraJpeg(QLatin1String(name));
    SetTags(files[0], {QStringLiteral("-XMP-xmp:Rating=3")});
    TfraClassifyManager frame;
    for (const QString& f : files) frame.Collection()->AddImage(f, false);
    frame.Initialize();
    TImageItems* images = frame.Collection()->Items();
    // Image 4 stays unmarked and must not be touched, which its hash shows. Image 0 is the source,
    // so the targets are 1, 2 and 3.
    for (int i : {0, 1, 2, 3}) images->Items(i)->SetMarked(true);
    TXMP edited(false);
    ASSERT_TRUE(edited.LoadFromImage(files[0], false));
    // The properties part hands out this object as the edited XMP. It was read from the first
    // file, whose rating of 3 is what the others must receive.
    Props->Xmp = &edited;
    // The fourth cannot be written: its file went.
    ASSERT_TRUE(QFile::remove(files[3]));
    const QByteArray unmarked = Hash(files[4]);
    Dialogs.Press(mbOK);
    // Called as the properties part would do it after applying its changes to the first image. One
    // file that cannot be written must not stop the others, and a single message at the end names
    // it.
    Props->OnAfterApply(images->Items(0));
    EXPECT_EQ(TagOf(files[1], QStringLiteral("XMP-xmp:Rating")), QStringLiteral("3"));
    EXPECT_EQ(TagOf(files[2], QStringLiteral("XMP-xmp:Rating")), QStringLiteral("3"));
    // Just the XMP is copied: the target keeps its own camera tags.
    EXPECT_EQ(TagOf(files[1], QStringLiteral("Make")), QStringLiteral("TestCam"));
    EXPECT_EQ(Hash(files[4]), unmarked);
    EXPECT_FALSE(QFileInfo::exists(files[3]));
    ASSERT_EQ(Dialogs.Requests.size(), 1u);
    EXPECT_TRUE(Dialogs.Requests[0].Message.contains(files[3])) << Dialogs.Requests[0].Message.toStdString();
    EXPECT_FALSE(Dialogs.Requests[0].Message.contains(files[1]));

    // With one image marked nothing is copied.
    SetTags(files[1], {QStringLiteral("-Model=T2")});
    const QByteArray alone = Hash(files[1]);
    for (int i : {2, 3}) images->Items(i)->SetMarked(false);
    images->Items(1)->SetMarked(false);
    Props->OnAfterApply(images->Items(0));
    EXPECT_EQ(Hash(files[1]), alone);
}

TEST_F(ClassifyTest, ExifAndHistogramTogglesShowAndHideTheirWindows)
{
    const QString a = CameraJpeg(QStringLiteral("a.jpg"));
    TfraClassifyManager frame;
    frame.Collection()->AddImage(a, false);
    frame.Initialize();
    frame.actExifExecute();
    EXPECT_TRUE(frame.dlgExif->DockClient()->isVisible());
    EXPECT_TRUE(frame.actExif->isChecked());
    // The Exif window has its own record, which is filled when the window is shown, so the file
    // name is compared and not the pointer.
    EXPECT_EQ(frame.dlgExif->ImageItem()->FileName, a);
    frame.dlgExif->timRefreshTimer();
    EXPECT_GT(frame.dlgExif->fraExif1->lvExif->topLevelItemCount(), 0);
    frame.actHistogramExecute();
    EXPECT_EQ(frame.dlgHistogram->Image, frame.CurrentImage());
    EXPECT_TRUE(frame.actHistogram->isChecked());
    frame.actHistogramExecute();
    // Hiding the histogram also takes the image away from it, so the hidden window holds no
    // pointer to an image that may be deleted.
    EXPECT_EQ(frame.dlgHistogram->Image, nullptr);
    EXPECT_FALSE(frame.actHistogram->isChecked());
    frame.actExifExecute();
    EXPECT_FALSE(frame.dlgExif->DockClient()->isVisible());
}

TEST_F(ClassifyTest, DefineHotkeysStoresTheSlotsOnOkOnlyAndCancelKeepsThem)
{
    TCatalogItemProp* beach = UserLabel(QStringLiteral("Beach"), catalog_guids::Events);
    TfraClassifyManager frame;
    frame.Catalog = Catalog.get();
    // The label is really found and bound inside the dialog before it is cancelled. The checks
    // below therefore show that cancelling drops a change and not merely that there was none.
    frame.ExecHotkeyLabels = [&](TdlgHotkeyLabels* Dialog) {
        Dialog->dfHotProp[4]->setText(QStringLiteral("Be"));
        Dialog->timHotSearchTimer();
        return int(QDialog::Rejected);
    };
    frame.actDefineHotkeysExecute();
    EXPECT_EQ(frame.HotLabels(), QStringList(12, QString()));
    EXPECT_FALSE(ReadFromRegistry(QStringLiteral("ClassifyManager"), QStringLiteral("HotKeys"), QString())
                     .ToString()
                     .contains(beach->GUID()));
    frame.ExecHotkeyLabels = [&](TdlgHotkeyLabels* Dialog) {
        Dialog->dfHotProp[4]->setText(QStringLiteral("Be"));
        Dialog->timHotSearchTimer();
        return int(QDialog::Accepted);
    };
    frame.actDefineHotkeysExecute();
    EXPECT_EQ(frame.HotLabels()[4], beach->GUID());
    // A second frame reads the hot keys from the stored settings, which shows that OK wrote them
    // and did not just change the first frame.
    TfraClassifyManager again;
    EXPECT_EQ(again.HotLabels()[4], beach->GUID());
}

TEST_F(ClassifyTest, TheViewersClassifyCommandCopiesTheMarkedImagesAndRunsTheManager)
{
    const QString a = CameraJpeg(QStringLiteral("a.jpg"));
    const QString b = CameraJpeg(QStringLiteral("b.jpg"));
    const QString c = CameraJpeg(QStringLiteral("c.jpg"));
    TOwnedPtr<TImageCollection> collection(NewObject<TImageCollection>(nullptr));
    for (const QString& f : {a, b, c}) collection->AddImage(f, false);
    collection->Items()->Items(0)->SetMarked(true);
    collection->Items()->Items(2)->SetMarked(true);
    TfraCollectionViewer viewer;
    viewer.SetCatalog(Catalog.get());
    viewer.SetCollection(collection.get(), true);
    // Marked again after the viewer has taken the collection, so the test does not depend on the
    // marks surviving that step.
    collection->Items()->Items(0)->SetMarked(true);
    collection->Items()->Items(2)->SetMarked(true);
    QStringList copied;
    bool filmStripWithoutClassify = false;
    // Looks at the manager's window from inside the replaced modal run and carries the findings
    // out in local variables, as the window need not exist after the command returns.
    viewer.ExecClassifyManager = [&](TfrmClassifyManager* Window) {
        EXPECT_EQ(Window->windowTitle(), QStringLiteral("Classify Manager"));
        TImageItems* images = Window->GetCollection()->Items();
        for (int i = 0; i < images->Count(); ++i) copied << QFileInfo(images->Items(i)->FileName).fileName();
        filmStripWithoutClassify = !Window->fraClassifyManager1->fraCollectionViewer1->ClassifyAvailable;
        return int(QDialog::Accepted);
    };
    viewer.actClassifySelectedExecute();
    EXPECT_EQ(copied, (QStringList{QStringLiteral("a.jpg"), QStringLiteral("c.jpg")}));
    EXPECT_TRUE(filmStripWithoutClassify);
    // The manager works on a collection of its own, so the viewer's still has its three images.
    EXPECT_EQ(collection->Items()->Count(), 3);
    EXPECT_EQ(viewer.Action(QStringLiteral("actClassifySelected"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+M")));
    // Lets the viewer give up the collection while both still exist.
    viewer.SetCollection(nullptr, false);
}

// ---- Threads (the case ThreadSanitizer runs) -----------------------------------------------------------

class ClassifyThreads : public ClassifyTest {};

// Two hundred image switches through the film strip while the manager's catalogue tree counts its labels and
// ratings on its counter threads (every second switch leaves the strip deselected: browse mode, a rebuilt tree,
// every category open) and the strip's readers read the thumbnails the switches scroll into view. Each switch
// lands; afterwards the counts are the catalogue's and the frame goes with reads and counts in flight.
TEST_F(ClassifyThreads, TwoHundredSwitchesWhileTheTreeCountsAndTheFilmStripReads)
{
    QList<TCatalogItemProp*> labels;
    for (int i = 0; i < 24; ++i) labels << UserLabel(QStringLiteral("Label %1").arg(i), catalog_guids::Keywords);
    QStringList files;
    for (int i = 0; i < 60; ++i) {
        files << Jpeg(QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0')), 320, 240);
        TCatalogItem* item = Added(files.last());
        // The 60 images go round the 24 labels: labels 0 to 11 get three images each and labels 12
        // to 23 get two, 36 + 24 in all.
        Catalog->AddPropToItem(item, labels[i % labels.size()], false, false);
    }
    TOwnedPtr<TImageModel> model(NewObject<TImageModel>(nullptr));
    // Set before the model is handed to the frame, so the tree takes it over and counts from the
    // start.
    model->Options()->CatalogShowCount = true;
    auto frame = std::make_unique<TfraClassifyManager>();
    frame->SetModel(model.get());
    frame->Catalog = Catalog.get();
    for (const QString& f : files) frame->Collection()->AddImage(f, false);
    frame->resize(1000, 700);
    frame->show();
    frame->Initialize();
    TfraCatalogTree* tree = frame->fraCatalogTree1;
    TfraCollectionViewer* strip = frame->fraCollectionViewer1;
    ASSERT_TRUE(tree->HasCatalog());
    ASSERT_TRUE(tree->ShowCount);
    ASSERT_NE(strip->ReaderPool(), nullptr);
    TImageItems* images = frame->Collection()->Items();
    // Opening a category makes its label nodes and asks for their counts.
    const auto expandCategories = [tree] {
        for (int i = 0; i < tree->tvCatalog->topLevelItemCount(); ++i) {
            QTreeWidgetItem* top = tree->tvCatalog->topLevelItem(i);
            top->setExpanded(true);
            for (int j = 0; j < top->childCount(); ++j) top->child(j)->setExpanded(true);
        }
    };
    // Does the tree's waiting refresh at once, with the rebuild that may be pending, and then
    // opens the categories. The order matters, because a rebuilt tree has them closed again.
    const auto openCategories = [tree, &expandCategories] {
        tree->RefreshTree(tree->RebuildPending);
        expandCategories();
    };
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        // Steps of 7 through 60 images share no common factor, so each image is reached once
        // before one repeats. Neighbouring switches lie far apart in the strip, as in 0, 7, 14 up
        // to 56 and then 3.
        TImageItem* image = images->Items((i * 7) % images->Count());
        frame->ViewerImageSelected(image);  // as the view's next and previous do: the strip follows
        ASSERT_EQ(frame->CurrentImage(), image);
        if (i % 2 == 0) strip->actDeSelectAllExecute();  // the tree in browse mode, rebuilt with its counts
        openCategories();
        QCoreApplication::processEvents();
    }

    // Everything delivered: each label's count is its links' in the file. The deselection rebuilds the browse tree
    // on its refresh timer, which a slow build reaches only after some rounds of the event loop. The rebuilt tree
    // has its categories closed: they are opened once, when it stands, which asks for each label's count once
    // (opening them at every look would ask for every count anew, and the counts would never settle).
    strip->actDeSelectAllExecute();
    // Waits until no refresh is pending and the first category has children, for 60 seconds at
    // most. The timer alone would not do, since it is also idle before the tree has been filled.
    const bool rebuilt = QTest::qWaitFor(
        [tree] {
            return !tree->timRefresh->isActive() && tree->tvCatalog->topLevelItemCount() > 0 &&
                   tree->tvCatalog->topLevelItem(0)->childCount() > 0;
        },
        60000);
    ASSERT_TRUE(rebuilt) << "the browse tree was not rebuilt";
    expandCategories();
    // Builds the text each node should show, the label's name with the number of its rows in the
    // catalogue file, for instance "Label 0 (3)" for a label on three images.
    QHash<QString, QString> expected;
    for (TCatalogItemProp* label : labels)
        expected[label->GUID()] = QStringLiteral("%1 (%2)").arg(label->PropName).arg(
            Count(QStringLiteral("SELECT count(*) FROM kvCatalogItemDefinition WHERE GUID = '%1'").arg(label->GUID())));
    const auto shown = [tree](const TCatalogItemProp* Label) {
        const QTreeWidgetItem* node = tree->FindNodeByGUID(Label->GUID());
        return node ? node->text(0).simplified() : QStringLiteral("(no node)");
    };
    const bool counted = QTest::qWaitFor(
        [&] {
            return std::all_of(labels.begin(), labels.end(),
                               [&](const TCatalogItemProp* L) { return shown(L) == expected[L->GUID()]; });
        },
        120000);
    // Compares label by label as well, so a failure names the labels and their counts where the
    // single flag would say only that something was wrong.
    for (TCatalogItemProp* label : labels) EXPECT_EQ(shown(label), expected[label->GUID()]);
    EXPECT_TRUE(counted);
    int read = 0;
    for (int i = 0; i < images->Count(); ++i) read += images->Items(i)->HasThumb() ? 1 : 0;
    EXPECT_GT(read, 0) << "the film strip's readers read nothing";

    // Gone with work in flight: a last round of counts and reads started.
    frame->ViewerImageSelected(images->Items(1));
    strip->actDeSelectAllExecute();
    openCategories();
    // Destroys the frame with counts and reads just started, so its destructor has to stop or
    // outlast them. The event loop then runs once more, so that a result still addressed to the
    // frame would show.
    frame.reset();
    QCoreApplication::processEvents();
}

// ---- Screenshots (under the X server) ---------------------------------------------------------------------

class ClassifyScreenshots : public ClassifyTest {};

TEST_F(ClassifyScreenshots, TheManagerWithBothToolWindowsTheirTabbedHostAndTheTwoDialogs)
{
    // Skipped unless a folder for the pictures is set, as this test saves pictures and compares
    // none.
    if (ShotFolder().isEmpty()) GTEST_SKIP() << "BRS_SCREENSHOT_DIR is not set";
    QDir().mkpath(ShotFolder());
    TCatalogItemProp* beach = UserLabel(QStringLiteral("Beach"), catalog_guids::Keywords);
    QStringList stored(12, QString());
    stored[0] = beach->GUID();
    WriteToRegistry(QStringLiteral("ClassifyManager"), QStringLiteral("HotKeys"), stored.join(QLatin1Char(',')));
    TfrmClassifyManager window;
    window.SetCatalog(Catalog.get());
    for (int i = 1; i <= 4; ++i)
        window.GetCollection()->AddImage(CameraJpeg(QStringLiteral("shot%1.jpg").arg(i)), false);
    window.show();
    // A window that is not yet on the screen would be missing from the picture.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    TfraClassifyManager* frame = window.fraClassifyManager1;
    frame->actExifExecute();
    frame->actHistogramExecute();
    // The two tool windows are placed so that they do not overlap: the first ends at x = 420 and
    // the second begins at 700.
    frame->dlgExif->DockClient()->setGeometry(60, 80, 360, 480);
    frame->dlgHistogram->DockClient()->setGeometry(700, 420, 400, 280);
    // Both refreshes are run by hand, so the windows have their content before the picture is
    // taken.
    frame->dlgExif->timRefreshTimer();
    frame->dlgHistogram->timRefreshTimer();
    SaveScreen(QStringLiteral("classify-manager.png"));
    // Drops the histogram on the middle of the Exif window, which puts the two into one host with
    // tabs.
    frame->dlgExif->DockClientDropped(frame->dlgHistogram,
                                      QPoint(frame->dlgExif->width() / 2, frame->dlgExif->height() / 2));
    SaveScreen(QStringLiteral("classify-tool-windows-tabbed.png"));

    // Replaces the modal run, so it has to show the dialog itself before taking the picture. It
    // returns Rejected, which leaves the stored hot keys as they are.
    frame->ExecHotkeyLabels = [](TdlgHotkeyLabels* Dialog) {
        Dialog->show();
        SaveScreen(QStringLiteral("hotkey-labels.png"));
        return int(QDialog::Rejected);
    };
    frame->actDefineHotkeysExecute();
    std::unique_ptr<TdlgSelectDate> date(NewForm<TdlgSelectDate>(&window));
    date->SetDateTime(QDateTimeToDateTime(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5))));
    date->show();
    SaveScreen(QStringLiteral("select-date.png"));
}

}  // namespace brs::test
