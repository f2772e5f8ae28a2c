// The base frame of the macro param editors, offscreen: no border, the parent's colour and font, the param
// it holds, showing itself on refresh, and creation through the component streaming's class names.
#include "editors/uMacroParamEditorFrame.h"
#include "metadata/uMacroParser.h"

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace brs::editors {
namespace {

TEST(MacroParamEditorFrame, NoBorderAndTheParentsColourAndFont)
{
    QWidget parent;
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, QColor(12, 34, 56));
    parent.setPalette(palette);
    QFont font = parent.font();
    font.setPointSize(17);
    font.setItalic(true);
    parent.setFont(font);
    TMacroParamEditorFrame frame(&parent);
    EXPECT_EQ(frame.frameShape(), QFrame::NoFrame);
    EXPECT_EQ(frame.frameWidth(), 0);
    EXPECT_EQ(frame.palette().color(QPalette::Window), QColor(12, 34, 56));
    EXPECT_EQ(frame.font().pointSize(), 17);
    EXPECT_TRUE(frame.font().italic());
    EXPECT_FALSE(frame.autoFillBackground());
    EXPECT_EQ(frame.Param(), nullptr);
    // Later changes of the parent reach the frame.
    palette.setColor(QPalette::Window, QColor(200, 100, 50));
    parent.setPalette(palette);
    font.setPointSize(9);
    parent.setFont(font);
    EXPECT_EQ(frame.palette().color(QPalette::Window), QColor(200, 100, 50));
    EXPECT_EQ(frame.font().pointSize(), 9);
}

TEST(MacroParamEditorFrame, SetParamOnlyStoresIt)
{
    TOwnedPtr<macros::TMacroParamModel> model(NewObject<macros::TMacroParamModel>());
    macros::TMacroParam* param = model->Params()->Add();
    param->ParamName = "Title";
    TMacroParamEditorFrame frame;
    frame.SetParam(param);
    EXPECT_EQ(frame.Param(), param);
    EXPECT_EQ(param->ParamName, "Title");
    EXPECT_FALSE(frame.isVisible());
    frame.SetParam(nullptr);
    EXPECT_EQ(frame.Param(), nullptr);
}

TEST(MacroParamEditorFrame, RefreshContentShowsAHiddenFrame)
{
    QWidget parent;
    parent.resize(200, 100);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    TMacroParamEditorFrame frame(&parent);
    frame.hide();
    EXPECT_FALSE(frame.isVisible());
    frame.RefreshContent();
    EXPECT_TRUE(frame.isVisible());
    frame.RefreshContent();   // already visible: stays so
    EXPECT_TRUE(frame.isVisible());
}

TEST(MacroParamEditorFrame, KnownToTheStreamingByClassName)
{
    // Registered when the application started, before anything here touched the class.
    const TClassInfo* info = FindClassInfo(QStringLiteral("TMacroParamEditorFrame"));
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(info->CanCreate());
    std::unique_ptr<TPersistent> made(info->CreateInstance(nullptr));
    auto* frame = dynamic_cast<TMacroParamEditorFrame*>(made.get());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->ClassName(), "TMacroParamEditorFrame");
    EXPECT_EQ(frame->frameShape(), QFrame::NoFrame);
    RegisterEditorClasses();   // again: still the same class
    EXPECT_EQ(FindClassInfo(QStringLiteral("tmacroparameditorframe")), info);
}

}  // namespace
}  // namespace brs::editors
