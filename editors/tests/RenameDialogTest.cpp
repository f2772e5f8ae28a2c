// The rename dialog, typed into and clicked: its defaults and caption, the settings each control writes, the
// example made 300 ms after the last change (counted through a counting expander, or by the record's own
// expansion), the numbering of the example, the user answers kept in the settings, a runaway script block,
// and the one-call form with OK, Cancel and the remembered mask.
#include "editors/dialogRenameImage.h"
#include "editors/uCaptionPopup.h"
#include "ClickButton.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic.h"
#include "foundation/system/omPublic_Shell.h"
#include "testing/TestPrinters.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace brs::editors {
namespace {

// Waits until the example timer has fired (or was never started).
void SettleExample(TdlgRenameImage& Dialog)
{
    // The wait runs the event loop, which is what lets the timer fire, and ends as soon as the
    // timer is inactive. A timer still running after 5 seconds fails the test. Since a timer that
    // was never started passes as well, a test that needs to know an example was scheduled checks
    // isActive() itself before calling this.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Dialog.timRefresh->isActive(); }, 5000));
    QApplication::processEvents();
}

// Replaces a spin edit's text as the user does: select all, type.
void TypeInto(QSpinBox* Spin, const QString& Text)
{
    // With the whole text selected, the first key replaces it. Without the selection the keys
    // would be added to the number already shown.
    Spin->setFocus();
    Spin->selectAll();
    QTest::keyClicks(Spin, Text);
}

// The overload for line edits takes the same steps; the static type of the member passed picks
// between the two.
void TypeInto(QLineEdit* Edit, const QString& Text)
{
    Edit->setFocus();
    Edit->selectAll();
    QTest::keyClicks(Edit, Text);
}

TEST(RenameDialog, DefaultsAndTheSampleExample)
{
    TdlgRenameImage dialog;
    // With no images the caption carries no count. CaptionCountsTheImages covers the form with a
    // number.
    EXPECT_EQ(dialog.windowTitle(), "Rename Image(s)");
    EXPECT_EQ(dialog.Settings()->Mask, "%FileName-%ImageNumber.%FileExtension");
    EXPECT_EQ(dialog.Popup->Component(), dialog.dfNewName);
    EXPECT_EQ(dialog.timRefresh->interval(), 300);
    EXPECT_EQ(dialog.AlphaShow()->SpeedSetting(), asFast);
    EXPECT_EQ(dialog.seNumberOffset->minimum(), 1);
    EXPECT_EQ(dialog.seNumberOffset->maximum(), 999999);
    EXPECT_EQ(dialog.seNumberLength->minimum(), 0);
    EXPECT_EQ(dialog.seNumberLength->maximum(), 10);
    EXPECT_TRUE(dialog.dfExample->isReadOnly());
    // Ranges and caption hold before the dialog is shown. The contents of the controls are read
    // only after show(), which also starts the timer for the first example.
    dialog.show();
    EXPECT_EQ(dialog.dfNewName->text(), "%FileName-%ImageNumber.%FileExtension");
    EXPECT_FALSE(dialog.cbUnique->isChecked());
    EXPECT_EQ(dialog.seNumberOffset->value(), 1);
    EXPECT_EQ(dialog.seNumberLength->value(), 0);
    EXPECT_TRUE(dialog.timRefresh->isActive());
    SettleExample(dialog);
    // Without images the example is a record "sample.jpg" in the pictures folder, numbered without padding.
    QString pictures = WindowsMyPicturesDir();
    // The expected folder falls back to the home folder, so the test also holds on a machine that
    // reports no pictures folder.
    if (pictures.isEmpty()) pictures = QDir::homePath();
    EXPECT_EQ(dialog.ExampleImage()->FileName, QDir(pictures).filePath("sample.jpg"));
    EXPECT_EQ(dialog.dfExample->text(), "sample-1.jpg");
}

TEST(RenameDialog, CaptionCountsTheImages)
{
    TOwnedPtr<TImageItems> list(NewObject<TImageItems>(QStringLiteral("Items"), nullptr));
    for (const char* name : {"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"}) list->Add()->FileName = name;
    TdlgRenameImage dialog;
    for (int i = 0; i < list->Count(); ++i) dialog.AddImage(list->Items(i));
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Rename 3 Image(s)");
    EXPECT_EQ(dialog.Images()->Count(), 3);
    EXPECT_NE(dialog.Images()->Items(0), list->Items(0));  // copies
    EXPECT_EQ(dialog.Images()->Items(2)->FileName, "/p/c.jpg");
    SettleExample(dialog);
    // Of the three images the first one added supplies the example: a.jpg with number 1, unpadded.
    EXPECT_EQ(dialog.dfExample->text(), "a-1.jpg");
}

TEST(RenameDialog, EachControlWritesItsSetting)
{
    TdlgRenameImage dialog;
    dialog.show();
    // The example scheduled by show() is finished first, so that it does not run among the edits
    // below.
    SettleExample(dialog);
    // The setting is compared right after the keys, with no wait: the mask is stored while typing,
    // and only the example waits for the timer.
    TypeInto(dialog.dfNewName, "%FileName_x");
    EXPECT_EQ(dialog.Settings()->Mask, "%FileName_x");
    TypeInto(dialog.seNumberOffset, "25");
    EXPECT_EQ(dialog.Settings()->NumberOffset(), 25);
    TypeInto(dialog.seNumberLength, "4");
    EXPECT_EQ(dialog.Settings()->NumberLength, 4);
    // Offset 0 cannot be typed, and the settings turn it into 1 when set.
    TypeInto(dialog.seNumberOffset, "0");
    // Tab leaves the field, which makes the spin box settle a text below its minimum of 1. The
    // test asks only for a value of at least 1, not for a particular one.
    QTest::keyClick(dialog.seNumberOffset, Qt::Key_Tab);
    EXPECT_GE(dialog.Settings()->NumberOffset(), 1);
    // Calling the setter directly goes round the spin box and its range, so these lines test the
    // lower limit held by the settings themselves.
    dialog.Settings()->SetNumberOffset(0);
    EXPECT_EQ(dialog.Settings()->NumberOffset(), 1);
    dialog.Settings()->SetNumberOffset(-5);
    EXPECT_EQ(dialog.Settings()->NumberOffset(), 1);
}

TEST(RenameDialog, ExampleNumbering)
{
    // Two sources of images: 120 records belonging to a collection and 12 in a list without one.
    // Padding at length 0 differs between them.
    TOwnedPtr<TImageCollection> collection(NewObject<TImageCollection>(nullptr));
    for (int i = 0; i < 120; ++i) collection->Items()->Add()->FileName = QStringLiteral("/p/img%1.jpg").arg(i);
    TOwnedPtr<TImageItems> loose(NewObject<TImageItems>(QStringLiteral("Items"), nullptr));
    for (int i = 0; i < 12; ++i) loose->Add()->FileName = QStringLiteral("/q/free%1.jpg").arg(i);

    // Offset and Length are the texts typed into the spin edits. Number is the expected name
    // without its extension.
    struct TCase {
        const char* Name;
        TImageItem* Record;
        const char* Offset;
        const char* Length;
        const char* Number;
    };
    // The number is the offset plus the image's index. Index 4 with offset 1 gives 5; at length 0
    // it is padded to the three digits of 120, so "005", while an explicit length 2 gives "05".
    // Outside a collection length 0 pads nothing, so index 11 gives "12", and index 2 with offset
    // 10 and length 4 gives "0012".
    const TCase cases[] = {
        {"length 3, offset 7, first image", collection->Items()->Items(0), "7", "3", "007"},
        {"length 0, fifth of 120", collection->Items()->Items(4), "1", "0", "005"},
        {"length 0, last of 120", collection->Items()->Items(119), "1", "0", "120"},
        {"length 2, fifth of 120", collection->Items()->Items(4), "1", "2", "05"},
        {"outside a collection, first", loose->Items(0), "1", "0", "1"},
        {"outside a collection, twelfth", loose->Items(11), "1", "0", "12"},
        {"outside a collection, length 4", loose->Items(2), "10", "4", "0012"},
    };
    for (const TCase& c : cases) {
        TdlgRenameImage dialog;
        dialog.AddImage(c.Record);
        dialog.Settings()->Mask = QStringLiteral("%ImageNumber");
        dialog.show();
        TypeInto(dialog.seNumberOffset, c.Offset);
        TypeInto(dialog.seNumberLength, c.Length);
        // One wait is enough for both fields. Where the typed offset and length equal the
        // defaults, the timer started by show() still brings the example.
        SettleExample(dialog);
        // The run gives a name without an extension the image's own.
        EXPECT_EQ(dialog.dfExample->text(), QLatin1String(c.Number) + QLatin1String(".jpg")) << c.Name;
    }
}

// The example is the name the step's run writes for the image: a rename keeps the image's folder and takes
// the last part of the name; the save step writes below the image's folder. Names the run refuses show its
// message.
TEST(RenameDialog, TheExampleIsWhatTheRunWrites)
{
    const QString refused = QStringLiteral("cannot be used");
    // A rename drops the folders, with a backslash counting as a separator: "a\b.png" leaves
    // "b.png". A save keeps "sub/". A name without an extension, or with only a trailing dot, gets
    // the image's .jpg, while a typed .png stays. ".." leaves a rename no name to use, and a save
    // that climbs out of the folder is refused.
    const struct {
        const char* Name;
        TdlgRenameImage::TExampleTarget Target;
        const char* Typed;
        QString Example;  // or the part of the message shown
    } cases[] = {
        {"rename, folders up", TdlgRenameImage::RenameExample, "../../evil/%FileName.%FileExtension", "sample.jpg"},
        {"rename, a sub-folder", TdlgRenameImage::RenameExample, "sub/%FileName-x", "sample-x.jpg"},
        {"rename, backslash", TdlgRenameImage::RenameExample, "a\\b.png", "b.png"},
        {"rename, lone dot", TdlgRenameImage::RenameExample, "%FileName.", "sample.jpg"},
        {"rename, up only", TdlgRenameImage::RenameExample, "..", refused},
        {"save, a sub-folder", TdlgRenameImage::SaveExample, "sub/%FileName", "sub/sample.jpg"},
        {"save, a typed extension", TdlgRenameImage::SaveExample, "out/%FileName.png", "out/sample.png"},
        {"save, folders up", TdlgRenameImage::SaveExample, "../evil/%FileName", refused},
    };
    for (const auto& c : cases) {
        TdlgRenameImage dialog;
        dialog.Target = c.Target;
        dialog.show();
        // The example of the default mask is let through first, so the second wait belongs to the
        // typed mask alone.
        SettleExample(dialog);
        TypeInto(dialog.dfNewName, QString::fromLatin1(c.Typed));
        SettleExample(dialog);
        // The refused text marks the cases that show a message; there only a part of the example
        // is compared.
        if (c.Example == refused)
            EXPECT_TRUE(dialog.dfExample->text().contains(refused)) << c.Name << ": " << qPrintable(dialog.dfExample->text());
        else
            EXPECT_EQ(dialog.dfExample->text(), c.Example) << c.Name;
    }
}

TEST(RenameDialog, QuickTypingExpandsOnceWhenTheTimerFires)
{
    TdlgRenameImage dialog;
    int calls = 0;
    QString lastMask;
    // Stands in for the real expansion: it counts the calls and returns the mask unexpanded, so
    // the example shows which text was current when the timer fired.
    dialog.Expander = [&](TImageItem&, const QString& Mask, int, int, TStrings*) {
        ++calls;
        lastMask = Mask;
        return Mask;
    };
    dialog.show();
    SettleExample(dialog);
    EXPECT_EQ(calls, 1);  // the showing schedules one
    calls = 0;
    dialog.dfNewName->setFocus();
    // Moves the cursor to the end without selecting, so the ten digits are added to the default
    // mask instead of replacing it.
    dialog.dfNewName->end(false);
    QTest::keyClicks(dialog.dfNewName, "0123456789");
    // Ten changes and no expansion yet. The single call after the wait must see the text with all
    // ten digits.
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(dialog.timRefresh->isActive());
    SettleExample(dialog);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(lastMask, "%FileName-%ImageNumber.%FileExtension0123456789");
    EXPECT_EQ(dialog.dfExample->text(), lastMask);

    // The check box stores at once and refreshes nothing.
    calls = 0;
    ClickButton(dialog.cbUnique);
    EXPECT_TRUE(dialog.Settings()->Unique);
    EXPECT_FALSE(dialog.timRefresh->isActive());
    // 400 ms is longer than the timer's 300 ms, so a refresh scheduled by the click would have
    // been counted by now.
    QTest::qWait(400);
    EXPECT_EQ(calls, 0);
}

TEST(RenameDialog, UserAnswerIsAskedOnceAndKept)
{
    TScriptedMessageDialogs dialogs;
    const TMessageDialogsScope scope(&dialogs);
    // Queues one answer for one prompt. The second example below has to take its answer from the
    // settings.
    dialogs.Type("Smith");
    TdlgRenameImage dialog;
    dialog.Settings()->Mask = QStringLiteral("%user:x-%ImageNumber");
    dialog.show();
    SettleExample(dialog);
    EXPECT_EQ(dialog.dfExample->text(), "Smith-1.jpg");
    // The new offset forces a second expansion of the same mask. The number changes to 3, "Smith"
    // stays, and the list of prompts still holds a single "x".
    TypeInto(dialog.seNumberOffset, "3");
    SettleExample(dialog);
    EXPECT_EQ(dialog.dfExample->text(), "Smith-3.jpg");
    EXPECT_EQ(dialogs.Prompts, QStringList("x"));
    EXPECT_EQ(dialog.Settings()->CacheVars()->List(), QStringList("x:Smith"));
}

TEST(RenameDialog, RunawayScriptShowsItsErrorAsTheExample)
{
    TdlgRenameImage dialog;
    // The loop has no end of its own, so the example can appear only because the expansion is
    // stopped with an error.
    dialog.Settings()->Mask = QStringLiteral("a%code while True do begin end; %/code");
    dialog.show();
    SettleExample(dialog);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.dfExample->text().contains("step budget")) << qPrintable(dialog.dfExample->text());
    // The dialog goes on working.
    TypeInto(dialog.dfNewName, "%FileName");
    SettleExample(dialog);
    EXPECT_EQ(dialog.dfExample->text(), "sample.jpg");
}

class RenameDialogCall : public ::testing::Test {
protected:
    // The remembered mask lives in a store shared by the tests. Removing it before and after gives
    // each test an empty start and leaves nothing behind for others.
    void SetUp() override { DeleteFromRegistry("Rename", "Mask"); }
    void TearDown() override { DeleteFromRegistry("Rename", "Mask"); }

    // Answers the modal dialog once it is up: types the mask, ticks "unique", then presses OK or Cancel.
    static void Answer(const QString& Mask, bool Ok, QString* Title = nullptr)
    {
        // The caller queues this first and then opens the dialog, whose modal loop runs it. The
        // captures are copies because Answer has returned by then; the string behind Title has to
        // outlive the modal call.
        QTimer::singleShot(0, [=] {
            auto* dialog = qobject_cast<TdlgRenameImage*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            if (Title) *Title = dialog->windowTitle();
            TypeInto(dialog->dfNewName, Mask);
            ClickButton(dialog->cbUnique);
            TypeInto(dialog->seNumberLength, "2");
            // The click closes the dialog and so ends the modal loop, which is why it comes last.
            QTest::mouseClick(Ok ? dialog->OKBtn : dialog->CancelBtn, Qt::LeftButton);
        });
    }
};

TEST_F(RenameDialogCall, OkCopiesBackAndRemembersAMaskWithPlaceholders)
{
    TRenameSettings settings;
    settings.Mask = QStringLiteral("old-%FileName");
    settings.SetNumberOffset(4);
    TOwnedPtr<TImageItems> list(NewObject<TImageItems>(QStringLiteral("Items"), nullptr));
    list->Add()->FileName = QStringLiteral("/p/a.jpg");
    list->Add()->FileName = QStringLiteral("/p/b.jpg");
    QString title;
    Answer("%FileName-new", true, &title);
    EXPECT_TRUE(ExecuteRenameDialog(settings, list.get(), QGuiApplication::primaryScreen()));
    EXPECT_EQ(title, "Rename 2 Image(s)");
    EXPECT_EQ(settings.Mask, "%FileName-new");
    EXPECT_TRUE(settings.Unique);
    EXPECT_EQ(settings.NumberLength, 2);
    // Answer does not touch the offset, so the caller's 4 has to survive the trip through the
    // dialog.
    EXPECT_EQ(settings.NumberOffset(), 4);
    EXPECT_EQ(ReadFromRegistry("Rename", "Mask", "").ToString(), "%FileName-new");

    // A mask without placeholders still reaches the caller's settings, but the remembered one
    // stays as the first call left it. This call also runs without images and without a screen.
    Answer("fixed-name", true);
    EXPECT_TRUE(ExecuteRenameDialog(settings, nullptr, nullptr));
    EXPECT_EQ(settings.Mask, "fixed-name");
    EXPECT_EQ(ReadFromRegistry("Rename", "Mask", "").ToString(), "%FileName-new");  // not replaced
}

TEST_F(RenameDialogCall, CancelLeavesTheSettingsAsTheyWere)
{
    TRenameSettings settings;
    settings.Mask = QStringLiteral("keep-%ImageNumber");
    settings.CacheVars()->Add(QStringLiteral("who:me"));
    // The snapshot covers the settings as text; the user answers are compared on their own below.
    const QString before = settings.AsString();
    Answer("%FileName-changed", false);
    EXPECT_FALSE(ExecuteRenameDialog(settings, nullptr, nullptr));
    EXPECT_EQ(settings.AsString(), before);
    EXPECT_EQ(settings.CacheVars()->List(), QStringList("who:me"));
    // The default "none" comes back only when no mask is stored, which tells a missing entry from
    // an empty one.
    EXPECT_EQ(ReadFromRegistry("Rename", "Mask", "none").ToString(), "none");
}

}  // namespace
}  // namespace brs::editors
