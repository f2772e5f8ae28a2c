// The colour request of the file-dialog service with windows: QColorDialog opens with the colour asked for
// (system colours as the desktop resolves them), OK gives the colour chosen and Cancel leaves the request.
#include "ModalAnswer.h"
#include "foundation/gui/FileDialogs.h"
#include "foundation/helpers/omPublic_Color.h"

#include "testing/TestPrinters.h"

#include <QColorDialog>
#include <gtest/gtest.h>

namespace brs {
namespace {

TEST(ColorDialogWithWindows, OpensWithTheColourAndAnswersTheChoiceOrNothing)
{
    struct TCase {
        const char* Name;
        TColor Start;
        bool Ok;
        TColor Expected;
    } const cases[] = {
        {"OK", RGB(10, 20, 30), true, RGB(200, 100, 50)},
        {"Cancel", RGB(10, 20, 30), false, RGB(10, 20, 30)},
        {"system colour resolved", clBtnFace, true, RGB(200, 100, 50)},
    };
    TWidgetFileDialogs windows;
    TFileDialogsScope scope(&windows);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TColor resolved = ColorFromSysColor(c.Start);
        QColor shown;
        ModalAnswer answer([&](QWidget* w) {
            auto* dialog = qobject_cast<QColorDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            shown = dialog->currentColor();
            dialog->setCurrentColor(QColor(200, 100, 50));
            if (c.Ok)
                dialog->accept();
            else
                dialog->reject();
        });
        TColorDialogRequest request;
        request.Color = c.Start;
        EXPECT_EQ(FileDialogs().SelectColor(request), c.Ok);
        EXPECT_TRUE(answer.Done());
        EXPECT_EQ(shown, QColor(GetRValue(resolved), GetGValue(resolved), GetBValue(resolved)));
        EXPECT_EQ(request.Color, c.Expected);
    }
}

TEST(ColorDialogScripted, AnswersColoursFromItsOwnQueueAndCancelsWhenEmpty)
{
    TScriptedFileDialogs scripted;
    scripted.Choose("/tmp/a.txt");
    scripted.ChooseColor(RGB(1, 2, 3));
    scripted.CancelColor();
    TColorDialogRequest request;
    request.Color = clRed;
    EXPECT_TRUE(scripted.SelectColor(request));
    EXPECT_EQ(request.Color, RGB(1, 2, 3));
    EXPECT_FALSE(scripted.SelectColor(request));
    EXPECT_FALSE(scripted.SelectColor(request));
    EXPECT_EQ(request.Color, RGB(1, 2, 3));
    ASSERT_EQ(scripted.ColorRequests.size(), 3u);
    EXPECT_EQ(scripted.ColorRequests[0].Color, clRed);
    // The file answer is still there for a file dialog.
    TFileDialogRequest file;
    EXPECT_TRUE(scripted.Execute(file));
    EXPECT_EQ(file.FileName, QStringLiteral("/tmp/a.txt"));
}

}  // namespace
}  // namespace brs
