// The settings dialogs' keyboard order: the first field has the focus when a dialog opens, Tab walks the
// fields and ends on OK and Cancel, read-only fields are no Tab stops, and typing a space never presses OK.
#include "editors/ReszForm.h"
#include "editors/dialogCanvasSize.h"
#include "editors/dialogMemoEdit.h"
#include "editors/dialogRedate.h"
#include "editors/dialogRenameImage.h"
#include "editors/dialogRotate.h"
#include "editors/dialogSaveSettings.h"

#include "foundation/settings/omPublic.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace brs::editors {
namespace {

// The widgets Tab visits from the first focus until it comes round again.
std::vector<QWidget*> TabWalk(QWidget* Dialog)
{
    // Each widget is added before Tab is pressed on it, so the list begins with the field that had
    // the focus and holds it once. With no focus at all the list is empty.
    std::vector<QWidget*> walk;
    QWidget* first = QApplication::focusWidget();
    // The limit of 80 ends a walk that gets caught in a circle not leading back to the first
    // widget.
    for (QWidget* w = first; w && walk.size() < 80;) {
        walk.push_back(w);
        QTest::keyClick(w, Qt::Key_Tab);
        w = QApplication::focusWidget();
        // Also ends the walk when the focus leaves the dialog or is lost, since isAncestorOf is
        // false for a null pointer.
        if (w == first || !Dialog->isAncestorOf(w)) break;
    }
    return walk;
}

// Used only in failure messages, to show the order Tab really took.
QString Names(const std::vector<QWidget*>& Walk)
{
    QStringList names;
    for (const QWidget* w : Walk) names << w->objectName() + QLatin1Char(':') + QLatin1String(w->metaObject()->className());
    return names.join(QLatin1String(", "));
}

// In a tab widget the focus rests on the tab bar, so that is the widget to compare with.
QWidget* TabsOf(QTabWidget* Pages) { return Pages->tabBar(); }

// Make is a factory, so a dialog exists only during its own pass and does not compete for the
// focus with the others.
struct TFocusCase {
    const char* Name;
    std::function<std::unique_ptr<TSettingsDialog>()> Make;
    std::function<QWidget*(TSettingsDialog&)> First;
    std::function<QWidget*(TSettingsDialog&)> ReadOnly;  // a read-only field Tab passes by, or none
};

template <class T>
std::function<std::unique_ptr<TSettingsDialog>()> Maker()
{
    return [] { return std::unique_ptr<TSettingsDialog>(new T); };
}

// T has to be the type the same row gives to Maker; for another type the cast yields null, which
// is dereferenced here.
template <class T>
T& As(TSettingsDialog& Dialog)
{
    return *qobject_cast<T*>(&Dialog);
}

// Null tells the loop to leave out the check for read-only fields.
const auto NoReadOnly = [](TSettingsDialog&) -> QWidget* { return nullptr; };

TEST(SettingsDialogFocus, TheFirstFieldHasTheFocusAndOkAndCancelComeLast)
{
    const TFocusCase cases[] = {
        {"Redate", Maker<TdlgRedate>(), [](TSettingsDialog& d) { return TabsOf(As<TdlgRedate>(d).pcPages); }, NoReadOnly},
        {"Rotate", Maker<TdlgRotate>(), [](TSettingsDialog& d) -> QWidget* { return As<TdlgRotate>(d).rb90; }, NoReadOnly},
        {"Resize", Maker<TResizeForm>(), [](TSettingsDialog& d) -> QWidget* { return As<TResizeForm>(d).fraResize->dfWidth; },
         NoReadOnly},
        {"SaveSettings", Maker<TdlgSaveSettings>(),
         [](TSettingsDialog& d) { return TabsOf(As<TdlgSaveSettings>(d).pcPages); }, NoReadOnly},
        {"Rename", Maker<TdlgRenameImage>(),
         [](TSettingsDialog& d) -> QWidget* { return As<TdlgRenameImage>(d).dfNewName; },
         [](TSettingsDialog& d) -> QWidget* { return As<TdlgRenameImage>(d).dfExample; }},
        {"CanvasSize", Maker<TdlgCanvasSize>(),
         [](TSettingsDialog& d) -> QWidget* { return As<TdlgCanvasSize>(d).seWidth; }, NoReadOnly},
    };
    for (const TFocusCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::unique_ptr<TSettingsDialog> dialog = c.Make();
        dialog->show();
        // Only the active window has a focus widget, so the focus cannot be checked before this.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        QWidget* first = c.First(*dialog);
        // A widget with a focus proxy hands the focus on, and focusWidget() then names the proxy.
        EXPECT_EQ(QApplication::focusWidget(), first->focusProxy() ? first->focusProxy() : first)
            << qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
        const std::vector<QWidget*> walk = TabWalk(dialog.get());
        // One field, OK and Cancel are the least a dialog can have; this also keeps the index
        // size() - 2 below in range.
        ASSERT_GE(walk.size(), 3u) << qPrintable(Names(walk));
        EXPECT_EQ(walk[walk.size() - 2], dialog->OKBtn) << qPrintable(Names(walk));
        EXPECT_EQ(walk.back(), dialog->CancelBtn) << qPrintable(Names(walk));
        if (QWidget* readOnly = c.ReadOnly(*dialog)) {
            EXPECT_EQ(std::count(walk.begin(), walk.end(), readOnly), 0) << qPrintable(Names(walk));
            EXPECT_NE(readOnly->focusPolicy(), Qt::NoFocus);  // still selectable with the mouse
        }
    }
}

// Typing into the memo, space and all, writes the text and leaves the dialog open.
TEST(SettingsDialogFocus, TypingASpaceIntoTheMemoDoesNotPressOk)
{
    TdlgMemoEdit dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    ASSERT_EQ(QApplication::focusWidget(), dialog.mmMemo);
    // Sent to whatever has the focus, as real typing is. With the focus on OK, the first space
    // would press it and close the dialog.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("result := 'a b';"));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), mrOk);
    // The spaces have to arrive as text, in a single line.
    EXPECT_EQ(dialog.GetLines(), QStringList("result := 'a b';"));
}

}  // namespace
}  // namespace brs::editors
