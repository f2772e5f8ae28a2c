// The design surface under its palette, and a form in run mode with one control of each "Standard" class, on a
// real X server: every text shows whole and no controls overlap; the pictures are saved (to BRS_SCREENSHOT_DIR
// when set). CTest's scripting.Xvfb runs these under xvfb-run; under another platform they skip.
#include "ScriptTestSupport.h"

#include "editors/tests/XvfbLayout.h"

#include <QTabWidget>
#include <QVBoxLayout>

namespace brs::script::test {
namespace {

using brs::editors::CheckLayout;
using brs::editors::OnX11;
using brs::editors::Save;
using brs::editors::ShotFolder;

template <class T>
T* Place(TScriptDesign& design, const QString& caption, QRect bounds)
{
    T* c = NewObject<T>(&design);
    c->SetName(design.NewComponentName(T::StaticClass().ClassName()));
    c->SetParent(&design);
    c->SetBounds(bounds.x(), bounds.y(), bounds.width(), bounds.height());
    if (!caption.isEmpty()) c->SetCaption(caption);
    return c;
}

TEST(Screenshots, TheDesignSurfaceUnderItsPalette)
{
    BRS_NEEDS_X11();
    QTemporaryDir temporary;
    const QString folder = ShotFolder(temporary);
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* palette = new QTabWidget(&host);
    layout->addWidget(palette);
    TOwnedPtr<TScriptDesign> design(NewObject<TScriptDesign>(nullptr));
    design->SetPalettePages(palette);
    Place<TLabel>(*design, QStringLiteral("Name:"), QRect(16, 56, 60, 24));
    Place<TEdit>(*design, QStringLiteral("Holiday"), QRect(88, 56, 160, 24));
    Place<TButton>(*design, QStringLiteral("Rename"), QRect(264, 56, 90, 28));
    Place<TPanel>(*design, QStringLiteral("Panel1"), QRect(16, 104, 340, 60));
    NewObject<TOpenDialog>(design.get())->SetName(QStringLiteral("OpenDialog1"));
    QWidget* surface = design->Widget();
    surface->setParent(&host, Qt::Widget);
    surface->setMinimumSize(400, 200);
    layout->addWidget(surface);
    design->FormDesigner->SetActive(true);
    host.resize(1200, 360);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_TRUE(design->Placeholder(design->Component(design->ComponentCount() - 1)));
    CheckLayout(&host, QStringLiteral("design-surface"));
    Save(&host, folder, QStringLiteral("design-surface"));
    design->FormDesigner->SetActive(false);
    surface->setParent(nullptr);
}

TEST(Screenshots, ARunModeFormWithEachStandardControl)
{
    BRS_NEEDS_X11();
    QTemporaryDir temporary;
    const QString folder = ShotFolder(temporary);
    TOwnedPtr<TScriptDesign> design(NewObject<TScriptDesign>(nullptr));
    AddPaletteClasses(*design, {QStringLiteral("Standard")});
    design->SetCaption(QStringLiteral("Standard controls"));
    design->FormDesigner->SetActive(true);
    design->FormDesigner->SetActive(false);
    design->SyncControls();
    QDialog* dialog = design->Dialog();
    dialog->setGeometry(40, 40, design->Width(), design->Height());
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    EXPECT_EQ(design->ControlCount(), 11);   // the two menus have no window
    CheckLayout(dialog, QStringLiteral("run-mode-form"));
    Save(dialog, folder, QStringLiteral("run-mode-form"));
}

}  // namespace
}  // namespace brs::script::test
