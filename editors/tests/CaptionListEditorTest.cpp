// The caption and watermark list editors offscreen: the row texts, moving, New then Cancel, Delete answered
// No, a row's check box, the actions' enabling and Insert's focus rule, the preview's private temporary folder
// (also when drawing raises), the step's lists edited through the data model's editors, and damaged or
// extreme caption and watermark sets opened, previewed and cancelled.
#include "editors/EffectEditors.h"
#include "editors/captions/dialogImageCaption.h"
#include "editors/captions/dialogImageCaptions.h"
#include "editors/captions/dialogImageWatermark.h"
#include "editors/captions/dialogImageWatermarks.h"
#include "ModalAnswer.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/objects/ComponentStream.h"
#include "testing/TestPrinters.h"

#include <QAction>
#include <QDirIterator>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <cmath>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>
#include <limits>

namespace brs::editors {
namespace {

// Puts the list into a model component, streams it and turns the bytes into text. The tests take
// this form before and after a dialog, so a changed property that is streamed shows up without the
// test having to name it.
QString TextForm(TImageCaptions* List)
{
    TImageCaptionModel model;
    model.SetCaptions(List);
    return ObjectBinaryToText(WriteComponentToBytes(model));
}

// Overloads the caption form for watermarks, so that OpenEveryItem can call TextForm on either
// kind of list.
QString TextForm(TImageWatermarks* List)
{
    TImageWatermarkModel model;
    model.SetWatermarks(List);
    return ObjectBinaryToText(WriteComponentToBytes(model));
}

// Returns the caption that was just added, so that a caller can go on changing it, as the extreme
// cases near the end do.
TImageCaption* AddCaption(TImageCaptions* List, const QString& Text)
{
    TImageCaption* caption = List->Add();
    caption->CaptionText()->SetText(Text);
    return caption;
}

// The captions dialog shown with the list filled by Fill and the focus in the list.
struct TCaptionsDialog {
    // The captions go in before show(), and the list isn't filled by a call here: the tests rely
    // on the rows being there once the window is exposed.
    explicit TCaptionsDialog(const QStringList& Texts = {})
    {
        for (const QString& t : Texts) AddCaption(Dialog.Captions(), t);
        Dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Dialog));
        Dialog.activateWindow();
        // Edit and Preview are disabled when the list loses the focus, so the window is activated
        // and the list focused; processing the events afterwards lets the focus change arrive
        // before a test starts.
        List()->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
    }
    QTreeWidget* List() const { return Dialog.fraCaptions1->lvItems; }
    TfraCaptions& Frame() const { return *Dialog.fraCaptions1; }
    // Row counts from 0 and must exist, since Qt returns null for a row outside the list.
    // UpdateActions comes last because the enabling depends on both the current row and the focus
    // set just before it.
    void SelectRow(int Row)
    {
        List()->setCurrentItem(List()->topLevelItem(Row));
        List()->setFocus(Qt::OtherFocusReason);
        Frame().UpdateActions();
    }
    TdlgImageCaptions Dialog;
};

// Each case changes a fresh caption and compares the leading cells of its row. The watermark part
// at the end checks that a row is named after its resource and that the first column has its own
// header.
TEST(CaptionList, RowTexts)
{
    struct TCase {
        const char* What;
        std::function<void(TImageCaption&)> Set;
        QStringList Want;
    };
    // Longer than the 30 characters a row shows. With two blanks in front and a line break behind,
    // the expected cell is still 30 x's and "...", so the leading blanks don't count towards the
    // 30.
    const QString forty = QString(40, QLatin1Char('x'));
    // A text without lines and a text with one empty line are different cases: the first shows
    // "(none)", the second an empty cell.
    const TCase cases[] = {
        {"no line", [](TImageCaption& C) { C.CaptionText()->Clear(); }, {"(none)"}},
        {"one empty line", [](TImageCaption& C) { C.CaptionText()->SetList({QString()}); }, {""}},
        {"40 characters", [&](TImageCaption& C) { C.CaptionText()->SetText("  " + forty + "\r\n"); },
         {QString(30, QLatin1Char('x')) + "..."}},
        {"left", [](TImageCaption& C) { C.TextAlignment = taLeftJustify; }, {"Hi", "Left"}},
        {"right", [](TImageCaption& C) { C.TextAlignment = taRightJustify; }, {"Hi", "Right"}},
        {"centre, font", [](TImageCaption& C) {
             C.TextAlignment = taCenter;
             C.CaptionsFont()->Name = "Arial";
             C.CaptionsFont()->SetSize(12);
         }, {"Hi", "Center", "Arial 12pt"}},
        {"red fill, blue 2px border", [](TImageCaption& C) {
             // The fill shows as its hex colour, and the border as colour and width in one cell,
             // "#0000ff 2px". This case sets no alignment, yet expects "Center": that is what a
             // new caption starts with.
             C.CaptionsColor = clRed;
             C.CaptionsBorderColor = clBlue;
             C.CaptionsBorderWidth = 2;
         }, {"Hi", "Center", "Arial 28pt", "#ff0000", "#0000ff 2px"}},
    };
    for (const TCase& c : cases) {
        TImageCaption caption;
        // The common starting point is set before c.Set, so a case states just what it changes;
        // the "Arial 28pt" expected by the last case comes from here.
        caption.CaptionText()->SetText("Hi");
        caption.CaptionsFont()->Name = "Arial";
        caption.CaptionsFont()->SetSize(28);
        c.Set(caption);
        const QStringList texts = CaptionRowTexts(&caption);
        // Checked by itself because Want may name fewer than five cells: the comparison below
        // looks at the leading ones alone and wouldn't notice a missing last cell.
        ASSERT_EQ(texts.size(), 5) << c.What;
        EXPECT_EQ(texts.mid(0, c.Want.size()), c.Want) << c.What;
    }
    TImageWatermark mark;
    mark.Resource()->SetResourceName("logo");
    TdlgImageWatermarks dialog;
    dialog.Watermarks()->Add()->Assign(&mark);
    // This dialog isn't shown, so the rows are built by a direct call.
    dialog.fraWatermarks1->ShowList();
    EXPECT_EQ(dialog.fraWatermarks1->lvItems->topLevelItem(0)->text(0), "logo");
    EXPECT_EQ(dialog.fraWatermarks1->lvItems->headerItem()->text(0), "Watermark Name");
}

// B moves from index 1 to index 0 and must stay the current row, so that a second click would go
// on moving the same caption.
TEST(CaptionList, MovingTheSecondOfThreeUpKeepsItSelected)
{
    TCaptionsDialog d({"A", "B", "C"});
    d.SelectRow(1);
    ASSERT_TRUE(d.Frame().actMoveUp->isEnabled());
    d.Frame().actMoveUp->trigger();
    QStringList order;
    for (int i = 0; i < 3; ++i) order << d.Dialog.Captions()->Items(i)->CaptionText()->List().join("");
    EXPECT_EQ(order, (QStringList{"B", "A", "C"}));
    EXPECT_EQ(d.List()->currentItem()->text(0), "B");
    // Recomputes the enabling for the new place: at index 0 there is nothing above B, while A and
    // C are still below it.
    d.Frame().UpdateActions();
    EXPECT_FALSE(d.Frame().actMoveUp->isEnabled());
    EXPECT_TRUE(d.Frame().actMoveDown->isEnabled());
}

// Two ways of backing out, each compared with the text form taken at the start. A final Delete
// answered Yes shows that the question does lead to a deletion, so the No case isn't passing for
// want of an effect.
TEST(CaptionList, NewThenCancelAndDeleteAnsweredNoLeaveTheList)
{
    TCaptionsDialog d({"A", "B"});
    const QString before = TextForm(d.Dialog.Captions());
    bool opened = false;
    // Has to be set up before the trigger: opened is read straight after it, so the editor must
    // open and close within that call.
    WhenModal([&](QWidget* W) {
        opened = qobject_cast<TdlgImageCaption*>(W) != nullptr;
        Close(W, false);
    });
    d.Frame().actNew->trigger();
    EXPECT_TRUE(opened);
    EXPECT_EQ(TextForm(d.Dialog.Captions()), before);
    EXPECT_EQ(d.List()->topLevelItemCount(), 2);

    TScriptedMessageDialogs messages;
    // From here to the end of the test the message boxes are answered from the script, one Press
    // for each question expected.
    const TMessageDialogsScope scope(&messages);
    messages.Press(mbNo);
    d.SelectRow(1);
    d.Frame().DeleteClick();
    EXPECT_EQ(TextForm(d.Dialog.Captions()), before);
    ASSERT_EQ(messages.Requests.size(), 1u);
    // Just the start of the message is compared: it must name the caption of the selected row, B,
    // and not the first one.
    EXPECT_TRUE(messages.Requests[0].Message.startsWith("Are you sure to delete caption B")) << messages.Requests[0].Message.toStdString();
    messages.Press(mbYes);
    d.SelectRow(1);
    d.Frame().DeleteClick();
    EXPECT_EQ(d.Dialog.Captions()->Count(), 1);
    EXPECT_EQ(d.List()->topLevelItemCount(), 1);
}

TEST(CaptionList, NewWithOKAddsARowWithTheFramesReference)
{
    TCaptionsDialog d;
    // Set before New is triggered, as the new caption takes over these values: relative sizing on,
    // with a reference of 480 by 320.
    d.Dialog.SetRelativeSizes(true);
    d.Dialog.SetRelativityWidth(480);
    d.Dialog.SetRelativityHeight(320);
    WhenModal([](QWidget* W) {
        static_cast<TdlgImageCaption*>(W)->fraCaption1->mmCaptionText->setPlainText("new one");
        Close(W, true);
    });
    d.Frame().actNew->trigger();
    ASSERT_EQ(d.Dialog.Captions()->Count(), 1);
    const TImageCaption* made = d.Dialog.Captions()->Items(0);
    EXPECT_TRUE(made->RelativeSizes);
    EXPECT_EQ(made->RelativityWidth, 480);
    EXPECT_EQ(made->RelativityHeight, 320);
    // The added row also becomes the current one.
    EXPECT_EQ(d.List()->currentItem()->text(0), "new one");
}

// The box of the second row is cleared, and the first caption is checked as well, which would
// catch a row being matched to the wrong caption. No modal window may be open afterwards.
TEST(CaptionList, ClearingARowsBoxDisablesTheCaptionWithoutTheEditor)
{
    TCaptionsDialog d({"A", "B"});
    QTreeWidgetItem* row = d.List()->topLevelItem(1);
    ASSERT_EQ(row->checkState(0), Qt::Checked);
    row->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(d.Dialog.Captions()->Items(1)->Enabled);
    EXPECT_TRUE(d.Dialog.Captions()->Items(0)->Enabled);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Covers an empty list, a list with a selected row and focus, and the same list after the focus
// has moved to the OK button.
TEST(CaptionList, ActionsFollowTheListAndItsFocus)
{
    TCaptionsDialog empty;
    empty.Frame().UpdateActions();
    EXPECT_TRUE(empty.Frame().actNew->isEnabled());
    EXPECT_FALSE(empty.Frame().actPreview->isEnabled());
    EXPECT_FALSE(empty.Frame().actEdit->isEnabled());

    TCaptionsDialog d({"A"});
    d.SelectRow(0);
    EXPECT_TRUE(d.Frame().actPreview->isEnabled());
    EXPECT_TRUE(d.Frame().actEdit->isEnabled());
    // Insert opens the new caption's editor only while the list has the focus.
    int opened = 0;
    // Cancels the editor it counts, so the list still holds one caption when the count is checked
    // at the end.
    WhenModal([&](QWidget* W) {
        ++opened;
        Close(W, false);
    });
    QTest::keyClick(d.List(), Qt::Key_Insert);
    EXPECT_EQ(opened, 1);
    // The row stays selected, so the disabled Edit and Preview below result from the lost focus.
    // UpdateActions isn't called here: processing the events must be enough.
    d.Dialog.OKBtn->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    EXPECT_FALSE(d.Frame().actEdit->isEnabled());
    EXPECT_FALSE(d.Frame().actPreview->isEnabled());
    QTest::keyClick(d.Dialog.OKBtn, Qt::Key_Insert);
    // Gives an editor that opens late the chance to appear before its absence is checked.
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(d.Dialog.Captions()->Count(), 1);
}

// A temporary folder of the test's own as the process's temporary folder, for the life of the scope.
struct TPrivateTemp {
    // The old value is read in the initialiser, before the body overwrites the variable; the
    // destructor puts it back before the folder itself is removed.
    TPrivateTemp() : FOld(qgetenv("TMPDIR")) { qputenv("TMPDIR", Folder.path().toLocal8Bit()); }
    ~TPrivateTemp() { qputenv("TMPDIR", FOld); }
    // Looks at the top level without going into subfolders, which is enough to find leftovers: a
    // folder left behind is itself an entry. Hidden entries count too.
    QStringList Left() const
    {
        QStringList left;
        for (QDirIterator it(Folder.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); it.hasNext();) left << it.next();
        return left;
    }
    // Declared before FOld and therefore built first, while TMPDIR still has its old value; the
    // constructor's body needs its path.
    QTemporaryDir Folder;

private:
    QByteArray FOld;
};

// A caption list whose drawing raises.
class TRaisingCaptions : public TfraCaptions {
protected:
    // Lets the test see that a failure in the middle of a preview leaves no entry in the temporary
    // folder.
    void DrawList(TImageItem*) override { throw EVavuvuroError("drawing failed"); }
};

// Runs three previews against the same temporary folder: a normal one, one that raises when called
// directly, and one that raises when run through its action. The folder must be empty after each.
TEST(CaptionList, PreviewDrawsInAPrivateFolderAndLeavesNothing)
{
    TPrivateTemp temp;
    TCaptionsDialog d({"%FileName"});
    d.SelectRow(0);
    QString title, drawnFile;
    QSize shown;
    WhenModal([&](QWidget* W) {
        title = W->windowTitle();
        // Runs while the preview window is open, when the drawn picture is still on disk. The
        // search goes into subfolders because the file lies in a folder of its own, not directly
        // in the temporary one.
        for (QDirIterator it(temp.Folder.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) drawnFile = it.next();
        if (auto* image = W->findChild<QLabel*>("imgExample")) shown = image->pixmap().size();
        W->close();
    });
    d.Frame().actPreview->trigger();
    EXPECT_EQ(title, "Captions Example...");
    EXPECT_TRUE(drawnFile.endsWith("/__PubEx1.bmp")) << drawnFile.toStdString();
    // The picture's folder must differ from the temporary folder itself, which proves the private
    // subfolder.
    EXPECT_NE(QFileInfo(drawnFile).path(), temp.Folder.path());
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_EQ(temp.Left(), QStringList());

    TRaisingCaptions raising;
    TImageCaptions list;
    AddCaption(&list, "x");
    raising.SetList(&list);
    // Called directly, the method lets the exception through to its caller; through the action
    // below, the same failure ends in a message box.
    EXPECT_THROW(raising.PreviewClick(), EVavuvuroError);
    EXPECT_EQ(temp.Left(), QStringList());
    // Through the command, the error is shown and the frame stays.
    TScriptedMessageDialogs messages;
    const TMessageDialogsScope scope(&messages);
    raising.show();
    raising.activateWindow();
    // The action is enabled only with the focus in the list, and this frame stands alone without
    // TCaptionsDialog, so the window, row and focus are prepared by hand.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&raising));
    raising.lvItems->setCurrentItem(raising.lvItems->topLevelItem(0));
    raising.lvItems->setFocus(Qt::OtherFocusReason);
    raising.UpdateActions();
    ASSERT_TRUE(raising.actPreview->isEnabled());
    raising.actPreview->trigger();
    ASSERT_EQ(messages.Requests.size(), 1u);
    EXPECT_EQ(messages.Requests[0].Message, "drawing failed");
    EXPECT_EQ(temp.Left(), QStringList());
}

// The picture a list's preview window shows.
QImage PreviewOf(TfraOverlayList& Frame)
{
    // Stays null if the window has no label called imgExample, so a caller can tell a missing
    // picture from a drawn one.
    QImage shown;
    WhenModal([&](QWidget* W) {
        if (auto* image = W->findChild<QLabel*>("imgExample")) shown = image->pixmap().toImage();
        W->close();
    });
    // The handler closes the window before this call returns, so shown is filled by the time it is
    // handed back.
    Frame.PreviewClick();
    return shown;
}

TEST(CaptionList, PreviewDrawsOnThePhotoTheStepIsEditedForElseOnTheBuiltInSample)
{
    TPrivateTemp temp;
    TCaptionsDialog d({"x"});
    d.SelectRow(0);
    TDibGraphic photo;
    // A size different from the built-in sample's 640 by 480, so the size of the preview tells
    // which picture was drawn on.
    photo.NewImage(300, 200, ifTrueColor, nullptr, 96, 96);
    const struct {
        const char* Case;
        TGraphic* Sample;
        QSize Shown;
    } cases[] = {
        {"the step's photo", &photo, QSize(300, 200)},
        {"no photo: the built-in sample", nullptr, QSize(640, 480)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        // Both cases use the same frame, so the sample must be looked up anew for each preview.
        // The last case sets null, which leaves the frame without a pointer to photo; photo is
        // declared after the dialog and destroyed before it.
        d.Frame().SampleImage = c.Sample;
        EXPECT_EQ(PreviewOf(d.Frame()).size(), c.Shown);
    }
}

// The placeholder must become "__PubEx1", the preview file's name without its extension, so its
// picture must equal that of the same text typed in. The third dialog, with another text, shows
// that the equality isn't just two pictures without text.
TEST(CaptionList, PreviewExpandsTheFileNameOfItsPicture)
{
    TPrivateTemp temp;
    TCaptionsDialog placeholder({"%FileName"}), typed({"__PubEx1"}), other({"other"});
    const QImage expanded = PreviewOf(placeholder.Frame());
    ASSERT_FALSE(expanded.isNull());
    EXPECT_EQ(expanded, PreviewOf(typed.Frame()));
    EXPECT_NE(expanded, PreviewOf(other.Frame()));
}

TEST(OverlayLists, EveryCommandShowsOnTheBarOfTheDialogAsItOpens)
{
    TdlgImageWatermarks watermarks;
    TdlgImageCaptions captions;
    for (QDialog* dialog : {static_cast<QDialog*>(&watermarks), static_cast<QDialog*>(&captions)}) {
        SCOPED_TRACE(dialog->metaObject()->className());
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        auto* bar = dialog->findChild<QToolBar*>("tbItems");
        ASSERT_NE(bar, nullptr);
        int commands = 0;
        for (QAction* action : bar->actions()) {
            // Separators sit among the bar's actions too, but don't count as commands.
            if (action->isSeparator()) continue;
            ++commands;
            QWidget* button = bar->widgetForAction(action);
            ASSERT_NE(button, nullptr) << action->objectName().toStdString();
            // A tool bar hides the buttons that don't fit and offers them behind an overflow
            // button, so visibility at the opening size is the point here; the geometry check adds
            // that no button is cut off.
            EXPECT_TRUE(button->isVisible()) << action->objectName().toStdString() << " is behind the overflow";
            EXPECT_TRUE(bar->rect().contains(button->geometry())) << action->objectName().toStdString();
        }
        EXPECT_EQ(commands, 6);
        // The object name Qt gives the overflow button of a tool bar. The button may exist, as
        // long as it isn't visible.
        for (QToolButton* extension : bar->findChildren<QToolButton*>("qt_toolbar_ext_button"))
            EXPECT_FALSE(extension->isVisible()) << "the overflow button shows";
        dialog->hide();
    }
}

TEST(WatermarkList, PreviewIsCaptionedAsTheCaptionsAndLeavesNothing)
{
    TPrivateTemp temp;
    TdlgImageWatermarks dialog;
    // The mark has a name but gets no picture data, so the preview must also cope with an empty
    // resource.
    dialog.Watermarks()->Add()->Resource()->SetResourceName("mark");
    dialog.fraWatermarks1->ShowList();
    QString title;
    WhenModal([&](QWidget* W) {
        title = W->windowTitle();
        W->close();
    });
    dialog.fraWatermarks1->PreviewClick();
    EXPECT_EQ(title, "Captions Example...");
    EXPECT_EQ(temp.Left(), QStringList());
}

// ---- Through the data model's editors --------------------------------------------------------------------

std::unique_ptr<TDibGraphic> SmallPicture()
{
    auto picture = std::make_unique<TDibGraphic>();
    picture->NewImage(64, 48, ifTrueColor, nullptr, 96, 96);
    return picture;
}

TEST(CaptionEditors, TheStepsCaptionsAreEditedAndCancelLeavesThemAlone)
{
    TDialogEffectEditors editors;
    TImageCaptions step;
    AddCaption(&step, "one");
    AddCaption(&step, "two");
    const auto sample = SmallPicture();
    const QString before = TextForm(&step);

    // Cancel has to come first: both passes work on the same step, and the comparison with the
    // form taken before would fail once OK had stored the cleared box.
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        int rows = -1;
        TGraphic* given = nullptr;
        WhenModal([&](QWidget* W) {
            auto* dialog = qobject_cast<TdlgImageCaptions*>(W);
            ASSERT_NE(dialog, nullptr);
            rows = dialog->fraCaptions1->lvItems->topLevelItemCount();
            // Kept for the check after the dialog has closed: the frame must have been given the
            // very picture passed to EditCaptions, not a copy.
            given = dialog->fraCaptions1->SampleImage;
            EXPECT_TRUE(dialog->fraCaptions1->RelativeSizes);
            dialog->fraCaptions1->lvItems->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
            Close(W, ok);
        });
        EXPECT_EQ(editors.EditCaptions(step, sample.get(), TEditorPlace{}), ok ? eaOK : eaCancel);
        EXPECT_EQ(rows, 2);
        EXPECT_EQ(given, sample.get());
        if (!ok) EXPECT_EQ(TextForm(&step), before);
    }
    EXPECT_FALSE(step.Items(0)->Enabled);
    EXPECT_TRUE(step.Items(1)->Enabled);
}

TEST(CaptionEditors, TheStepsWatermarksAreEditedAndCancelLeavesThemAlone)
{
    TDialogEffectEditors editors;
    TImageWatermarks step;
    step.Add()->Resource()->SetResourceName("a");
    const QString before = TextForm(&step);
    for (bool ok : {false, true}) {
        WhenModal([&](QWidget* W) {
            auto* dialog = qobject_cast<TdlgImageWatermarks*>(W);
            ASSERT_NE(dialog, nullptr);
            // No sample is passed to EditWatermarks below, and the frame must show that as null.
            EXPECT_EQ(dialog->fraWatermarks1->SampleImage, nullptr);
            EXPECT_EQ(dialog->fraWatermarks1->lvItems->topLevelItem(0)->text(0), "a");
            dialog->fraWatermarks1->lvItems->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
            Close(W, ok);
        });
        EXPECT_EQ(editors.EditWatermarks(step, nullptr, TEditorPlace{}), ok ? eaOK : eaCancel);
        if (!ok) EXPECT_EQ(TextForm(&step), before);
    }
    EXPECT_FALSE(step.Items(0)->Enabled);
}

// ---- Damaged and extreme sets ----------------------------------------------------------------------------

QString Seeds() { return QStringLiteral(BRS_TEST_DATA_DIR "/../../../model/fuzz/corpus"); }

// Every item of the list opened in its dialog I (its preview drawn or its error shown) and cancelled, inside the
// list dialog L that Edit opens; then the list dialog cancelled: the list's text form is unchanged.
template <class L, class I, class List, class Edit>
void OpenEveryItem(List& Items, Edit EditList)
{
    // EditList is handed in as a function because captions and watermarks are opened through
    // different methods of the editors; the rest of the steps are the same for both.
    const QString before = TextForm(&Items);
    WhenModal([](QWidget* W) {
        auto* dialog = qobject_cast<L*>(W);
        ASSERT_NE(dialog, nullptr);
        // Both list dialogs give their frame as the common base, so the loop doesn't depend on the
        // kind of item.
        TfraOverlayList* frame = dialog->Frame();
        for (int i = 0; i < frame->lvItems->topLevelItemCount(); ++i) {
            frame->lvItems->setCurrentItem(frame->lvItems->topLevelItem(i));
            // Set up anew for each item, inside the handler of the list dialog that is still open,
            // and before EditClick, which opens the item's dialog.
            WhenModal([](QWidget* Item) {
                ASSERT_NE(qobject_cast<I*>(Item), nullptr);
                const auto* preview = Item->findChild<QLabel*>(QStringLiteral("imgSample"));
                ASSERT_NE(preview, nullptr);
                // Damaged data may fail to draw, so either outcome will do, a picture or an error
                // text; an empty label fails.
                EXPECT_TRUE(!preview->pixmap().isNull() || !preview->text().isEmpty());
                Close(Item, false);
            });
            frame->EditClick();
        }
        Close(W, false);
    });
    TDialogEffectEditors editors;
    EXPECT_EQ(EditList(editors, Items), eaCancel);
    EXPECT_EQ(TextForm(&Items), before);
}

void OpenEveryCaption(TImageCaptions& List)
{
    OpenEveryItem<TdlgImageCaptions, TdlgImageCaption>(
        List, [](TDialogEffectEditors& E, TImageCaptions& C) { return E.EditCaptions(C, nullptr, TEditorPlace{}); });
}

TEST(CaptionEditors, FuzzSeedsAndExtremeCaptionsOpenPreviewAndCancel)
{
    for (const char* seed : {"captions.bin", "captions.z"}) {
        SCOPED_TRACE(seed);
        TImageCaptionModel model;
        // The second argument is true for the seed whose name ends in ".z" and false for the
        // other, so both ways of loading are used.
        model.Load(Seeds() + "/" + seed, QString(seed).endsWith(".z"));
        // Without captions the loop over the rows would do nothing and the test would pass without
        // opening an editor.
        ASSERT_GT(model.Captions()->Count(), 0);
        OpenEveryCaption(*model.Captions());
    }
    TImageCaptions extreme;
    struct TCase {
        std::function<void(TImageCaption&)> Set;
    };
    // Values at the edge of what the fields can hold: a rotation that isn't a number, offsets at
    // both ends of int, where adding or subtracting one more overflows, font sizes of 0 and
    // 100000, and an empty font name.
    const std::function<void(TImageCaption&)> cases[] = {
        [](TImageCaption& C) { C.Rotation = std::numeric_limits<double>::quiet_NaN(); },
        [](TImageCaption& C) { C.CaptionOffsetX = C.CaptionOffsetY = std::numeric_limits<int>::max(); },
        [](TImageCaption& C) {
            C.CaptionOffsetX = C.CaptionOffsetY = std::numeric_limits<int>::min();
            C.CaptionsPosition = olCentered;
        },
        [](TImageCaption& C) { C.CaptionsFont()->SetSize(0); },
        [](TImageCaption& C) { C.CaptionsFont()->SetSize(100000); },
        [](TImageCaption& C) { C.CaptionsFont()->Name.clear(); },
    };
    // Each case gets a caption of its own in one list, so a single list dialog goes through them
    // in turn.
    for (const auto& set : cases) set(*AddCaption(&extreme, "extreme %ImageName"));
    OpenEveryCaption(extreme);
}

TEST(CaptionEditors, FuzzSeedsAndRandomResourcesOpenPreviewAndCancel)
{
    std::vector<std::unique_ptr<TImageWatermarkModel>> sets;
    for (const char* seed : {"watermarks.bin", "watermarks.z"}) {
        sets.push_back(std::make_unique<TImageWatermarkModel>());
        sets.back()->Load(Seeds() + "/" + seed, QString(seed).endsWith(".z"));
        EXPECT_GT(sets.back()->Watermarks()->Count(), 0) << seed;
    }
    sets.push_back(std::make_unique<TImageWatermarkModel>());
    QByteArray noise(4096, '\0');
    // The same bytes on each run, between 0 and 250: the first is 13, the second (7919 + 13) % 251
    // = 151. A first byte of 13 begins none of the three formats named below.
    for (int i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919 + 13) % 251);
    for (const char* extension : {".png", ".jpg", ".bmp"}) {
        TImageWatermark* mark = sets.back()->Watermarks()->Add();
        // The extension promises a picture format that the bytes don't have, so the editor meets
        // data it can't decode.
        mark->Resource()->SetExtension(extension);
        mark->Resource()->SetData(noise);
        mark->Rotation = std::numeric_limits<double>::quiet_NaN();
        mark->CaptionOffsetX = std::numeric_limits<int>::max();
        mark->CaptionOffsetY = std::numeric_limits<int>::min();
    }
    // Runs the two seed sets and the noise set through the same steps; each list must come back
    // unchanged from Cancel.
    for (const auto& set : sets)
        OpenEveryItem<TdlgImageWatermarks, TdlgImageWatermark>(*set->Watermarks(), [](TDialogEffectEditors& E, TImageWatermarks& W) {
            return E.EditWatermarks(W, nullptr, TEditorPlace{});
        });
}

}  // namespace
}  // namespace brs::editors
