// Annotations on the image view: shown read-only from a TIFF's tag, edited in the annotation mode with the
// tool and its popup menu, and the mark properties dialog.
#include "AnnotatedTiff.h"
#include "ImageViewTestSupport.h"

#include "foundation/base/SysUtils.h"
#include "foundation/dialogs/omPublic_filedlg.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/gui/tests/ModalAnswer.h"
#include "imaging/formats/jpeg/EnJpgGr.h"
#include "imaging/formats/tiff/EnTifGr.h"
#include "viewer/annotations/EnAnEdit.h"
#include "viewer/annotations/EnAnProp.h"
#include "viewer/annotations/EnAnnota.h"

#include <QButtonGroup>
#include <QContextMenuEvent>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

using namespace brs;
using namespace brs::testing;

namespace {

// By the checks below: a count of 1, then one mark of kind 2 with left 10, top 20, right 110 and
// bottom 70. The 65280 is 0x00FF00, the green the pixel tests look for.
const QByteArray CExample = "(1)(2)(10)(20)(110)(70)(1)(65280)(1)(1)(4)";

// White everywhere, so any other colour in a grab comes from a mark. Callers pass the dereferenced
// temporary, which dies at the end of their statement, so nothing may keep a pointer to it.
std::unique_ptr<TDibGraphic> WhitePicture(int W, int H)
{
    auto g = std::make_unique<TDibGraphic>();
    g->NewImage(W, H, ifTrueColor, nullptr, 96, 96);
    g->Fill(TRgb::FromInteger(0xFFFFFF));
    return g;
}

class AnnotationView : public ImageViewTest {
protected:
    // A failed write is recorded as a test failure, but the path is still returned and the test
    // goes on to load it.
    QString File(const QString& Name, const QByteArray& Bytes)
    {
        const QString name = dir.filePath(Name);
        EXPECT_TRUE(WriteFile(name, Bytes));
        return name;
    }
    // The colour shown at P of the inner image, marks included.
    QColor Shown(QPoint P) const { return box->ImageControl()->grab().toImage().pixelColor(P); }
    // Null while another kind of mouse handler is active, so use it only after switching to
    // mhAnnotation.
    TAnnotationMouseHandler* Tool() const { return dynamic_cast<TAnnotationMouseHandler*>(box->MouseHandler()); }
    // The read-only editor, separate from the one the tool owns: each has its own mark objects,
    // and the box's annotation text carries edits from one to the other.
    TAnnotationsEditor* Display() const { return box->DisplayAnnotationsEditor(); }
    // The release reports no button still held, as Qt does when the only pressed button goes up.
    void Click(QWidget* W, QPoint P)
    {
        SendMouse(W, QEvent::MouseButtonPress, P, Qt::LeftButton, Qt::LeftButton);
        SendMouse(W, QEvent::MouseButtonRelease, P, Qt::LeftButton, Qt::NoButton);
    }
    QTemporaryDir dir;
};

TEST_F(AnnotationView, ATiffTagShowsItsMarksReadOnlyAtTheZoomUntilAPictureWithoutOneComes)
{
    TTiffGraphic tiff;
    tiff.NewImage(200, 100, ifTrueColor, nullptr, 96, 96);
    tiff.Fill(TRgb::FromInteger(0xFFFFFF));
    tiff.SetAnnotationTag(QString::fromLatin1(CExample));
    const QString written = dir.filePath(QStringLiteral("written.tif"));
    tiff.SaveToFile(written);
    QProcess dump;
    // An outside program reads the file back, so the tag is checked independently of this
    // project's own TIFF reader. If the tool cannot be started the wait returns false and the test
    // stops.
    dump.start(QStringLiteral("tiffdump"), {written});
    ASSERT_TRUE(dump.waitForFinished()) << "tiffdump (libtiff-tools) is needed";
    const QByteArray listed = dump.readAllStandardOutput();
    EXPECT_TRUE(listed.contains("40000 (0x9c40) ASCII (2)")) << listed.constData();
    // The 42 characters and the closing NUL; tiffdump shows only the start of the value.
    EXPECT_TRUE(listed.contains("43<(1)(2)(10)(20)(110)(70)(")) << listed.constData();

    box->SetShowAnnotations(true);
    box->LoadFromFile(written, 1);
    EXPECT_EQ(box->AnnotationsText(), QString::fromLatin1(CExample));
    ASSERT_EQ(Display()->MarkCount(), 1);
    // The centre of the mark: (10+110)/2 = 60 and (20+70)/2 = 45.
    EXPECT_EQ(Shown({60, 45}), QColor(0, 255, 0));
    EXPECT_EQ(Shown({5, 5}), QColor(Qt::white));
    // Read-only: the mouse goes through to the picture.
    EXPECT_EQ(box->ImageControl()->childAt(60, 45), nullptr);
    box->SetZoomPercent(50);
    // At half size the mark covers about 5..55 by 10..35, so (30, 22) is inside it. The old centre
    // (60, 45) is now bare picture.
    EXPECT_EQ(Shown({30, 22}), QColor(0, 255, 0));
    EXPECT_EQ(Shown({60, 45}), QColor(Qt::white));

    TJpegGraphic jpeg;
    jpeg.Assign(WhitePicture(64, 48).get());
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    jpeg.SaveToFile(photo);
    box->LoadFromFile(photo, 1);
    // Loading the JPEG leaves the earlier text in place. The TIFF loaded next, built with empty
    // annotation bytes, is what clears it.
    EXPECT_EQ(box->AnnotationsText(), QString::fromLatin1(CExample));

    box->LoadFromFile(File(QStringLiteral("plain.tif"), AnnotatedTiff(64, 48, 255, QByteArray())), 1);
    EXPECT_EQ(box->AnnotationsText(), QString());
    EXPECT_EQ(Display()->MarkCount(), 0);
}

TEST_F(AnnotationView, ADamagedTagStillShowsThePictureWithTheMarksReadBeforeTheDamage)
{
    // The count promises two marks. The first is complete, the second breaks off after its kind
    // and one number.
    const QByteArray damaged = "(2)(2)(10)(20)(110)(70)(1)(65280)(1)(1)(4)(2)(1)x";
    const QString file = File(QStringLiteral("damaged.tif"), AnnotatedTiff(200, 100, 255, damaged));
    box->SetShowAnnotations(true);
    EXPECT_NO_THROW(box->LoadFromFile(file, 1));
    EXPECT_FALSE(box->Graphic()->IsEmpty());
    // The text is kept exactly as read, damage included, and not rewritten from the marks that
    // could be parsed.
    EXPECT_EQ(box->AnnotationsText(), QString::fromLatin1(damaged));
    // The broken second mark still counts, so the total is 2 and not 1.
    EXPECT_EQ(Display()->MarkCount(), 2);
    EXPECT_EQ(Shown({60, 45}), QColor(0, 255, 0));
    EXPECT_NO_THROW(box->SetMouseHandlerMode(mhAnnotation));
    EXPECT_EQ(Tool()->Editor()->MarkCount(), 2);
    // Loading again inside the mode goes through the tool's editor. The marks are replaced, not
    // appended, or there would be 4.
    EXPECT_NO_THROW(box->LoadFromFile(file, 1));
    EXPECT_EQ(Tool()->Editor()->MarkCount(), 2);
}

// Checks each half alone: first a text with no picture, then a picture with no text. Showing is
// switched off and the text emptied in between so that the second half starts clean.
TEST_F(AnnotationView, ShowingNeedsAPictureAndAText)
{
    box->SetAnnotationsText(QString::fromLatin1(CExample));
    box->SetShowAnnotations(true);
    EXPECT_EQ(Display()->MarkCount(), 0);
    box->SetShowAnnotations(false);
    box->SetAnnotationsText(QString());
    Show(*WhitePicture(200, 100));
    box->SetShowAnnotations(true);
    EXPECT_EQ(Display()->MarkCount(), 0);
}

TEST_F(AnnotationView, TheModeEditsTheTextAndLeavingItShowsTheEditsReadOnly)
{
    Show(*WhitePicture(1000, 800));
    box->SetAnnotationsText(QString::fromLatin1(CExample));
    box->SetShowAnnotations(true);
    ASSERT_EQ(Display()->MarkCount(), 1);

    box->SetMouseHandlerMode(mhAnnotation);
    ASSERT_NE(Tool(), nullptr);
    ASSERT_EQ(Tool()->Editor()->MarkCount(), 1);
    // While the tool's editor shows its own copies, the display editor's marks stay loaded but are
    // not shown.
    EXPECT_FALSE(Display()->Marks(0)->Shown());
    // Scrolling away from the origin proves that new marks are placed relative to the visible part
    // and not to the picture's corner.
    box->SetHorzPosition(100);
    box->SetVertPosition(50);
    ASSERT_EQ(box->HorzPosition(), 100);
    box->AddStickNoteMark();
    box->AddRectangleMark();
    box->AddLineMark();
    box->AddImageMark();
    TAnnotationsEditor* edited = Tool()->Editor();
    ASSERT_EQ(edited->MarkCount(), 5);
    // With the view at (100, 50), the note and the rectangle get the scroll position plus 5 and
    // plus 200: 105, 55, 300, 250. The line and the picture start 10 in, at 110, 60, with the same
    // far corner.
    const TMarkRect near{105, 55, 300, 250}, further{110, 60, 300, 250};
    EXPECT_EQ(edited->Marks(1)->ImageBounds(), near);
    EXPECT_EQ(edited->Marks(2)->ImageBounds(), near);
    EXPECT_EQ(edited->Marks(3)->ImageBounds(), further);
    EXPECT_EQ(edited->Marks(4)->ImageBounds(), further);
    // The rectangle lies over the note and the first mark there, under the line and the picture elsewhere.
    const QPoint onRectangle(107, 57);
    // (107, 57) is inside the first mark, the note and the rectangle, but left of and above (110,
    // 60), where the line and the picture begin. Of the three, the rectangle was added last and so
    // is on top.
    EXPECT_EQ(box->ImageControl()->childAt(onRectangle), edited->Marks(2));
    // Taken while the tool is still active, to compare with what the box holds once the mode has
    // ended.
    const QString text = edited->SaveToText();

    box->SetMouseHandlerMode(mhDrag);
    EXPECT_EQ(box->AnnotationsText(), text);
    // The count has grown to 5, the original mark is unchanged, and the note follows as kind 1
    // with its scrolled bounds.
    EXPECT_TRUE(text.startsWith(QStringLiteral("(5)(2)(10)(20)(110)(70)(1)(65280)(1)(1)(4)(1)(105)(55)(300)(250)")));
    ASSERT_EQ(Display()->MarkCount(), 5);
    // Shown again, drawn by the image control as one layer (no control of their own).
    EXPECT_TRUE(Display()->Marks(2)->Shown());
    // Shown() and Qt's own visibility are different states here: the mark is drawn although its
    // widget is hidden, so mouse events reach the image control.
    EXPECT_TRUE(Display()->Marks(2)->isHidden());
    EXPECT_EQ(box->ImageControl()->childAt(onRectangle), nullptr);

    // Outside the mode the add operations do nothing.
    box->AddStickNoteMark();
    box->AddLineMark();
    EXPECT_EQ(box->AnnotationsText(), text);
    EXPECT_EQ(Display()->MarkCount(), 5);
}

TEST_F(AnnotationView, DraggingASelectedMarkAt200PercentMovesItByHalfInImagePixels)
{
    Show(*WhitePicture(400, 300));
    box->SetZoomPercent(200);
    box->SetMouseHandlerMode(mhAnnotation);
    box->AddRectangleMark();
    TGenericMark* mark = Tool()->Editor()->Marks(0);
    // Image bounds 5, 5, 200, 200 doubled: the origin becomes 10, and the size (200-5)*2 = 390.
    EXPECT_EQ(mark->geometry(), QRect(10, 10, 390, 390));
    // The resizer is used only after this click, which selects the mark.
    Click(mark, {20, 20});
    EXPECT_EQ(Tool()->SelectedMark(), mark);
    ASSERT_NE(mark->Resizer(), nullptr);
    EXPECT_TRUE(mark->Resizer()->isVisible());
    Drag(mark->Resizer(), {60, 60}, {{80, 70}, {100, 80}});
    EXPECT_TRUE(mark->ChangedByResizer());
    // The drag goes from (60, 60) to (100, 80), which is 40 by 20 view pixels or 20 by 10 image
    // pixels at 200 percent. Left 5 becomes 25, top 5 becomes 15, right 200 becomes 220 and bottom
    // 200 becomes 210, so the size is kept.
    EXPECT_EQ(mark->ImageBounds(), (TMarkRect{25, 15, 220, 210}));
    EXPECT_EQ(mark->geometry(), QRect(50, 30, 390, 390));
}

TEST_F(AnnotationView, ACentredViewHidesTheToolsMarksAndIgnoresClicks)
{
    Show(*WhitePicture(100, 80));
    box->SetMouseHandlerMode(mhAnnotation);
    box->AddRectangleMark();
    TGenericMark* mark = Tool()->Editor()->Marks(0);
    Click(mark, {5, 5});
    ASSERT_TRUE(mark->EditMode());
    box->SetCentered(true);
    EXPECT_TRUE(mark->isHidden());
    // The mark starts at (5, 5), so (1, 1) hits bare picture. Normally that ends editing, but in a
    // centred view the click must have no effect.
    Click(box->ImageControl(), {1, 1});
    EXPECT_TRUE(mark->EditMode());
    box->SetCentered(false);
    EXPECT_FALSE(mark->isHidden());
    // The same click once the view is no longer centred: now it deselects the mark, which shows
    // that centring was what blocked it.
    Click(box->ImageControl(), {1, 1});
    EXPECT_FALSE(mark->EditMode());
    EXPECT_EQ(Tool()->SelectedMark(), nullptr);
}

TEST_F(AnnotationView, ANewPictureInTheModeClearsTheMarksBeforeItsOwnAreRead)
{
    Show(*WhitePicture(300, 200));
    box->SetMouseHandlerMode(mhAnnotation);
    box->AddRectangleMark();
    box->AddLineMark();
    box->LoadFromFile(File(QStringLiteral("tagged.tif"), AnnotatedTiff(200, 100, 255, CExample)), 1);
    // One mark, not three: the two drawn by hand are gone and only the file's own remains.
    ASSERT_EQ(Tool()->Editor()->MarkCount(), 1);
    EXPECT_EQ(Tool()->Editor()->Marks(0)->ImageBounds(), (TMarkRect{10, 20, 110, 70}));
    box->LoadFromFile(File(QStringLiteral("plain.tif"), AnnotatedTiff(200, 100, 255, QByteArray())), 1);
    EXPECT_EQ(Tool()->Editor()->MarkCount(), 0);
}

TEST_F(AnnotationView, ThePopupCommandsActOnTheSelectedMarkOnly)
{
    Show(*WhitePicture(600, 400));
    box->SetMouseHandlerMode(mhAnnotation);
    box->AddRectangleMark();
    box->SetHorzPosition(150);
    box->AddLineMark();
    TAnnotationsEditor* edited = Tool()->Editor();
    TGenericMark* first = edited->Marks(0);
    TGenericMark* second = edited->Marks(1);
    // The actions are fetched by position, and value() gives null if the menu is shorter. The text
    // checks below catch a changed order before the wrong command is triggered.
    QAction* properties = Tool()->PopupMenu()->actions().value(0);
    QAction* remove = Tool()->PopupMenu()->actions().value(1);
    ASSERT_EQ(properties->text(), QStringLiteral("Properties..."));
    ASSERT_EQ(remove->text(), QStringLiteral("Delete"));
    // With this policy Qt hands the context menu event to the widget's own handler instead of
    // showing a list of actions.
    EXPECT_EQ(first->contextMenuPolicy(), Qt::DefaultContextMenu);

    // Nothing clicked yet: no dialog.
    {
        // Stands ready to reject a dialog, so an unexpected one fails the Done() check instead of
        // blocking the test.
        ModalAnswer answer([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
        properties->trigger();
        EXPECT_FALSE(answer.Done());
    }
    // Selected with a click; the menu opened on the other mark deletes the selected one.
    Click(first, {5, 5});
    remove->trigger();
    ASSERT_EQ(edited->MarkCount(), 1);
    // Deleting the first mark moves the second from index 1 to 0 and clears the selection. The
    // pointer named first must not be used from here on.
    EXPECT_EQ(edited->Marks(0), second);
    EXPECT_EQ(Tool()->SelectedMark(), nullptr);
    {
        ModalAnswer answer([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
        properties->trigger();
        EXPECT_FALSE(answer.Done());
    }
    // With a mark selected the dialog opens on it and OK stores what was typed.
    Click(second, {5, 5});
    // Has to exist before the trigger, because the dialog is modal and trigger() returns only
    // after it has been closed.
    ModalAnswer answer([](QWidget* w) {
        auto* dialog = static_cast<TAnnotationsPropertyDialog*>(w);
        dialog->EditLinePen->setText(QStringLiteral("7"));
        dialog->OkBtn->click();
    });
    properties->trigger();
    EXPECT_TRUE(answer.Done());
    EXPECT_EQ(dynamic_cast<TLineMark*>(second)->PenWidth(), 7);
}

// A text of more marks than the tool makes controls for is edited as a layer the view draws: no mark is a
// control that shows, a click selects the topmost mark under it and shows its resizer, a drag of the
// resizer moves the mark, the popup deletes it, and leaving the mode keeps the edits.
TEST_F(AnnotationView, ManyMarksAreEditedAsALayerWithTheSelectedOnesResizerOnly)
{
    Show(*WhitePicture(400, 300));
    // 1,000 lime squares of 8 x 8 in rows of 40, then a red 40 x 40 square over some of them.
    QString text = QStringLiteral("(1001)");
    // Steps of 10 across and 12 down leave gaps of 2 and 4 pixels between the squares. The last
    // one, i = 999, sits at x = 39*10 = 390 and y = 24*12 = 288 and ends at (398, 296), still
    // inside the 400 by 300 picture.
    for (int i = 0; i < 1000; ++i) {
        const int x = i % 40 * 10, y = i / 40 * 12;
        text += QStringLiteral("(2)(%1)(%2)(%3)(%4)(1)(65280)(0)(1)(4)").arg(x).arg(y).arg(x + 8).arg(y + 8);
    }
    // Written last, so it has index 1000 and lies on top. The value 255 is red, so the low byte of
    // a colour in this text is the red part.
    text += QStringLiteral("(2)(100)(100)(140)(140)(1)(255)(0)(1)(4)");
    box->SetAnnotationsText(text);
    box->SetMouseHandlerMode(mhAnnotation);
    TAnnotationsEditor* edited = Tool()->Editor();
    ASSERT_EQ(edited->MarkCount(), 1001);
    // Guards the premise: if the limit were raised above this count, the marks would be controls
    // and the rest would test something else.
    ASSERT_GT(edited->MarkCount(), CMarksAsControls);
    // Counts mark widgets that Qt regards as visible. A visible resizer does not count, since it
    // is not a TGenericMark.
    const auto shownControls = [&] {
        int n = 0;
        for (const QWidget* w : box->ImageControl()->findChildren<QWidget*>())
            n += dynamic_cast<const TGenericMark*>(w) && w->isVisible();
        return n;
    };
    // The layer may need more than one paint to be complete, so the control is grabbed repeatedly,
    // with events processed in between, for up to 60 seconds. Only then is the pixel read.
    const auto settled = [&](QPoint P) {
        EXPECT_TRUE(QTest::qWaitFor([&] {
            box->ImageControl()->grab();
            return edited->LayerPainted();
        }, 60000));
        return Shown(P);
    };
    EXPECT_EQ(shownControls(), 0);
    EXPECT_EQ(settled({120, 120}), QColor(255, 0, 0));
    EXPECT_EQ(Shown({3, 3}), QColor(0, 255, 0));
    // (9, 9) is in the gap, since the first square ends at 8 and its neighbours start at x = 10
    // and y = 12.
    EXPECT_EQ(Shown({9, 9}), QColor(Qt::white));

    // Sent to the image control because there is no mark widget to receive it. A lime square,
    // index 10*40 + 12 = 412, also covers this point, so the hit test must prefer the later mark.
    Click(box->ImageControl(), {120, 120});
    TGenericMark* red = Tool()->SelectedMark();
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(edited->IndexOfMark(red), 1000);
    ASSERT_NE(red->Resizer(), nullptr);
    EXPECT_TRUE(red->Resizer()->isVisible());
    EXPECT_EQ(shownControls(), 0);
    Drag(red->Resizer(), {30, 30}, {{40, 35}, {50, 40}});
    EXPECT_TRUE(red->ChangedByResizer());
    // Moved by (50-30, 40-30) = (20, 10), one to one because the zoom is not changed here.
    EXPECT_EQ(red->ImageBounds(), (TMarkRect{120, 110, 160, 150}));
    // Inside the moved square but outside the old one, which ended at 140, so this passes only if
    // the layer was painted again after the drag.
    EXPECT_EQ(settled({155, 145}), QColor(255, 0, 0));

    // Another mark clicked: it alone is selected; a click on the picture between the marks ends editing.
    Click(box->ImageControl(), {3, 3});
    EXPECT_EQ(edited->IndexOfMark(Tool()->SelectedMark()), 0);
    // The mark and its resizer still exist after losing the selection; the resizer is merely
    // hidden.
    EXPECT_FALSE(red->Resizer()->isVisible());
    Click(box->ImageControl(), {9, 9});
    EXPECT_EQ(Tool()->SelectedMark(), nullptr);
    Click(box->ImageControl(), {3, 3});
    QAction* remove = Tool()->PopupMenu()->actions().value(1);
    ASSERT_EQ(remove->text(), QStringLiteral("Delete"));
    remove->trigger();
    EXPECT_EQ(edited->MarkCount(), 1000);
    // The marks' menu opens over a mark, not over the picture between them.
    for (const auto& [at, opens] : {std::pair{QPoint(9, 9), false}, std::pair{QPoint(3, 15), true}}) {
        // (3, 15) is in the second row, whose squares span y 12 to 20. The first row's square at
        // (3, 3) can't be used, as it was just deleted.
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, box->ImageControl()->mapToGlobal(at));
        QApplication::sendEvent(box->ImageControl(), &menu);
        EXPECT_EQ(Tool()->PopupMenu()->isVisible(), opens) << at.x() << "," << at.y();
        // Closed again so that the next round doesn't see a menu left open by this one.
        Tool()->PopupMenu()->hide();
    }

    box->SetMouseHandlerMode(mhDrag);
    // The list now begins with the square at x = 10, because the one at the origin was deleted,
    // and the count is down to 1000.
    EXPECT_TRUE(box->AnnotationsText().startsWith(QStringLiteral("(1000)(2)(10)(0)(18)(8)(1)(65280)(0)(1)(4)(2)(20)(0)")));
    // The red mark is still last, with its dragged bounds, so editing did not change the stacking
    // order.
    EXPECT_TRUE(box->AnnotationsText().endsWith(QStringLiteral("(2)(120)(110)(160)(150)(1)(255)(0)(1)(4)")));
}

// ---- The properties dialog ---------------------------------------------------------------------------

class AnnotationDialog : public ::testing::Test {
protected:
    // Marks are added directly to an editor here, without an image view, so it is given a surface
    // and an image rectangle of its own.
    void SetUp() override
    {
        editor.SetDisplaySurface(&surface);
        editor.SetImageRect({0, 0, 500, 400});
    }
    // Members are destroyed in reverse order, so the surface outlives the editor that was given
    // its address. Each scripted dialog object outlives its scope in the same way.
    QWidget surface;
    TAnnotationsEditor editor;
    TScriptedFileDialogs dialogs;
    TFileDialogsScope dialogsScope{&dialogs};
    TScriptedMessageDialogs messages;
    TMessageDialogsScope messagesScope{&messages};
    QTemporaryDir dir;
};

TEST_F(AnnotationDialog, EachKindLoadsItsPageAndStoresWhatWasChanged)
{
    using Dialog = TAnnotationsPropertyDialog;
    // One row per kind of mark. The functions run in the order make, page, loaded, stored, and the
    // loop at the end adds the checks common to all kinds.
    struct Case {
        const char* name;
        std::function<TGenericMark*()> make;
        std::function<QWidget*(Dialog&)> page;
        std::function<void(Dialog&)> loaded;  // checks the page's fields, then changes them
        std::function<void(TGenericMark&)> stored;
    };
    const Case cases[] = {
        {"note", [&] { return editor.AddStickNote(); }, [](Dialog& d) { return d.TabSheetText; },
         [&](Dialog& d) {
             EXPECT_EQ(d.MemoText->toPlainText(), QStringLiteral("Stick Note"));
             EXPECT_EQ(d.EditFont->text(), QStringLiteral("Arial, 12"));
             d.MemoText->setPlainText(QStringLiteral("one\ntwo"));
             // Scripted answers are queued before the click that asks for them.
             dialogs.ChooseFont(QStringLiteral("Arial"), 12, {fsBold});
             d.ButtonFontClick();
             // The field lists name, size and then styles, and a font with no styles shows just
             // the first two.
             EXPECT_EQ(d.EditFont->text(), QStringLiteral("Arial, 12, Bold"));
         },
         [](TGenericMark& m) {
             auto& note = dynamic_cast<TStickNoteMark&>(m);
             EXPECT_EQ(note.Text(), QStringLiteral("one\ntwo"));
             EXPECT_EQ(note.Font().Style, TFontStyles{fsBold});
         }},
        {"text", [&] { return editor.AddText(); }, [](Dialog& d) { return d.TabSheetText; },
         [&](Dialog& d) {
             EXPECT_EQ(d.MemoText->toPlainText(), QStringLiteral("Text"));
             dialogs.ChooseFont(QStringLiteral("Courier"), 20, {fsItalic, fsStrikeOut});
             d.ButtonFontClick();
             EXPECT_EQ(d.EditFont->text(), QStringLiteral("Courier, 20, Italic, Strikeout"));
         },
         [](TGenericMark& m) {
             auto& text = dynamic_cast<TTextMark&>(m);
             EXPECT_EQ(text.Font().Name, QStringLiteral("Courier"));
             EXPECT_EQ(text.Font().Size(), 20);
         }},
        {"rectangle", [&] { return editor.AddRectangle(); }, [](Dialog& d) { return d.TabSheetRectangle; },
         [](Dialog& d) {
             EXPECT_EQ(d.EditRectanglePen->text().trimmed(), QStringLiteral("4"));
             EXPECT_TRUE(d.CheckBoxRectangleFilled->isChecked());
             // Checked but not changed, so the stored check can show that an untouched field keeps
             // its value.
             EXPECT_TRUE(d.CheckBoxRectangleHightLight->isChecked());
             d.EditRectanglePen->setText(QStringLiteral("12"));
             d.CheckBoxRectangleFilled->setChecked(false);
         },
         [](TGenericMark& m) {
             auto& rect = dynamic_cast<TRectangleMark&>(m);
             EXPECT_EQ(rect.PenWidth(), 12);
             EXPECT_FALSE(rect.Filled());
             EXPECT_TRUE(rect.Highlight());
         }},
        {"line", [&] { return editor.AddLine(); }, [](Dialog& d) { return d.TabSheetLine; },
         [](Dialog& d) {
             // A new line has kind 2. Button ids match the line kinds, so checking button 0 must
             // store kind 0.
             EXPECT_EQ(d.LineRG->checkedId(), 2);
             d.LineRG->button(0)->setChecked(true);
         },
         [](TGenericMark& m) { EXPECT_EQ(dynamic_cast<TLineMark&>(m).LineKind(), 0); }},
        {"picture", [&] { return editor.AddImage(); }, [](Dialog& d) { return d.TabSheetImage; },
         [](Dialog& d) {
             // No picture is loaded in this case: the transparent flag has to be stored while the
             // picture stays empty.
             EXPECT_TRUE(d.Picture().IsEmpty());
             d.TransparentImageCB->setChecked(true);
         },
         [](TGenericMark& m) {
             EXPECT_TRUE(dynamic_cast<TImageMark&>(m).Transparent());
             EXPECT_TRUE(dynamic_cast<TImageMark&>(m).Picture().isEmpty());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGenericMark* mark = c.make();
        // Four different numbers, so that a field filled from the wrong edge would show.
        mark->SetImageBounds({10, 20, 110, 220});
        Dialog dialog;
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Annotation Properties"));
        dialog.LoadFromMark(*mark);
        EXPECT_EQ(dialog.PageControl->currentWidget(), c.page(dialog));
        EXPECT_EQ(dialog.EditLeft->text().trimmed(), QStringLiteral("10"));
        EXPECT_EQ(dialog.EditBottom->text().trimmed(), QStringLiteral("220"));
        EXPECT_TRUE(dialog.CheckBoxVisible->isChecked());
        c.loaded(dialog);
        // Only the top is edited, from 20 to 30. The other three edges must come back from the
        // dialog unchanged.
        dialog.EditTop->setText(QStringLiteral("30"));
        dialogs.ChooseColor(clRed);
        dialog.ColorButtonClick();
        dialog.CheckBoxVisible->setChecked(false);
        // Called directly, without running the dialog or pressing OK.
        dialog.StoreToMark(*mark);
        EXPECT_EQ(mark->ImageBounds(), (TMarkRect{10, 30, 110, 220}));
        EXPECT_EQ(mark->Color(), clRed);
        EXPECT_FALSE(mark->MarkVisible());
        c.stored(*mark);
    }
}

TEST_F(AnnotationDialog, APictureLargerThanItsMarkIsScaledToItASmallerOneKept)
{
    struct Case {
        const char* name;
        QSize picture, stored;
    };
    // The mark's bounds 0, 0, 9, 7 include both edges, so its size is 9+1 = 10 by 7+1 = 8. The 40
    // by 30 picture is reduced to that, while the 4 by 3 one already fits and isn't enlarged.
    const Case cases[] = {{"larger", {40, 30}, {10, 8}}, {"smaller", {4, 3}, {4, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image(c.picture, QImage::Format_RGB32);
        // A single colour survives scaling unchanged, so the pixel check works for both sizes.
        image.fill(qRgb(10, 200, 30));
        const QString file = dir.filePath(QStringLiteral("%1.png").arg(c.name));
        ASSERT_TRUE(image.save(file));
        auto* mark = editor.AddImage();
        mark->SetImageBounds({0, 0, 9, 7});
        TAnnotationsPropertyDialog dialog;
        dialog.LoadFromMark(*mark);
        dialogs.Choose(file);
        dialog.ButtonLoadClick();
        // The dialog still holds the picture at full size; the reduction happens when it is stored
        // to the mark.
        ASSERT_EQ(dialog.Picture().Width(), c.picture.width());
        dialog.StoreToMark(*mark);
        TDibGraphic stored;
        stored.AssignFromDIBHandle(mark->Picture());
        EXPECT_EQ(QSize(stored.Width(), stored.Height()), c.stored);
        // Red 10, green 200 and blue 30 are 0A, C8 and 1E in hex. The mask drops the top byte,
        // which is not part of the colour.
        EXPECT_EQ(stored.GetRGB(1, 1).AsInteger() & 0xFFFFFFu, 0x0AC81Eu);
        // Clearing affects the dialog's copy first, and the mark loses its picture only with the
        // following store.
        dialog.ButtonClearClick();
        dialog.StoreToMark(*mark);
        EXPECT_TRUE(mark->Picture().isEmpty());
    }
}

TEST_F(AnnotationDialog, ABlankOrNonNumericFieldKeepsTheDialogOpenAndTheMarkUnchanged)
{
    // Both cases share this mark, so the second also relies on the first having left it untouched.
    auto* mark = editor.AddRectangle();
    mark->SetImageBounds({10, 20, 110, 70});
    struct Case {
        const char* name;
        std::function<void(TAnnotationsPropertyDialog&)> spoil;
    };
    const Case cases[] = {
        {"blank top", [](TAnnotationsPropertyDialog& d) { d.EditTop->setText(QString()); }},
        {"blank pen", [](TAnnotationsPropertyDialog& d) { d.EditRectanglePen->setText(QStringLiteral("   ")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The message script is shared by the cases too, and without this the count of 1 below
        // would fail in the second.
        messages.Requests.clear();
        TAnnotationsPropertyDialog dialog;
        dialog.LoadFromMark(*mark);
        // Valid edits made beside the bad one. If storing wrote fields as it went, the left edge
        // would become 50 or the fill would be lost before the error appeared.
        dialog.EditLeft->setText(QStringLiteral("50"));
        dialog.CheckBoxRectangleFilled->setChecked(false);
        c.spoil(dialog);
        // Queues the reply to the error message that accept() is about to raise.
        messages.PressEnter();
        dialog.accept();
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        ASSERT_EQ(messages.Requests.size(), 1u);
        EXPECT_EQ(messages.Requests[0].DlgType, mtError);
        // Storing directly, past the check in accept(), must throw before anything in the mark is
        // changed.
        EXPECT_THROW(dialog.StoreToMark(*mark), EConvertError);
        EXPECT_EQ(mark->ImageBounds(), (TMarkRect{10, 20, 110, 70}));
        EXPECT_TRUE(mark->Filled());
    }
}

}  // namespace
