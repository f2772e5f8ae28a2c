// The font request of the file-dialog service with windows: QFontDialog opens with the font asked for, OK
// gives the family, size and style chosen (colour and character set stay) and Cancel leaves the font alone.
#include "ModalAnswer.h"
#include "foundation/gui/FileDialogs.h"

#include "testing/TestPrinters.h"

#include <QFontDialog>
#include <gtest/gtest.h>

namespace brs {
namespace {

// Runs the same request twice from a fresh font, first cancelled and then confirmed, so each
// expected value below has one answer per pass.
TEST(FontDialogWithWindows, OpensWithTheFontAndAnswersTheChoiceOrNothing)
{
    TWidgetFileDialogs windows;
    TFileDialogsScope scope(&windows);
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        TFont font;
        font.Name = QStringLiteral("DejaVu Sans");
        font.SetSize(12);
        font.Style = {fsItalic};
        font.Color = clRed;
        QFont shown;
        // Set up before SelectFont, which does not return until the dialog has closed: the action
        // runs from a timer inside the dialog's own event loop.
        ModalAnswer answer([&](QWidget* w) {
            auto* dialog = qobject_cast<QFontDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            shown = dialog->currentFont();
            QFont chosen(QStringLiteral("DejaVu Serif"));
            chosen.setPointSize(20);
            chosen.setBold(true);
            // The new font is set in the Cancel pass too, which proves that a choice made in the
            // dialog is dropped and not merely absent.
            dialog->setCurrentFont(chosen);
            if (ok)
                dialog->accept();
            else
                dialog->reject();
        });
        TFontDialogRequest request;
        request.Font = &font;
        EXPECT_EQ(FileDialogs().SelectFont(request), ok);
        EXPECT_TRUE(answer.Done());
        EXPECT_EQ(shown.pointSize(), 12);
        EXPECT_TRUE(shown.italic());
        EXPECT_EQ(font.Name, ok ? QStringLiteral("DejaVu Serif") : QStringLiteral("DejaVu Sans"));
        EXPECT_EQ(font.Size(), ok ? 20 : 12);
        // The chosen style replaces the old one: italic plus a bold choice gives bold alone, not
        // both.
        EXPECT_EQ(font.Style, ok ? TFontStyles{fsBold} : TFontStyles{fsItalic});
        EXPECT_EQ(font.Color, clRed);
    }
}

TEST(FontDialogScripted, AnswersFontsFromItsOwnQueueAndCancelsWhenEmpty)
{
    // Two answers are queued for three calls, so the last call meets an empty queue.
    TScriptedFileDialogs scripted;
    scripted.ChooseFont(QStringLiteral("Arial"), 30, {fsBold});
    scripted.CancelFont();
    TFont font;
    TFontDialogRequest request;
    request.Title = QStringLiteral("Font");
    request.Font = &font;
    EXPECT_TRUE(scripted.SelectFont(request));
    EXPECT_EQ(font.Name, QStringLiteral("Arial"));
    EXPECT_EQ(font.Size(), 30);
    EXPECT_FALSE(scripted.SelectFont(request));
    // The queue is empty now; the call answers as a Cancel does and leaves Arial in place.
    EXPECT_FALSE(scripted.SelectFont(request));
    EXPECT_EQ(font.Name, QStringLiteral("Arial"));
    // Cancelled and unanswered requests are recorded by title as well.
    EXPECT_EQ(scripted.FontRequests, QStringList({"Font", "Font", "Font"}));
}

}  // namespace
}  // namespace brs
