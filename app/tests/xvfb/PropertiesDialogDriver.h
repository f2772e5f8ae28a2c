// The image properties dialog as a user meets it in the end-to-end cases: the title typed on its first page.
#pragma once

#include "EndToEndDriver.h"

#include "editors/metadata/dialogImageProps.h"
#include "editors/metadata/ufImageMetaInfo.h"
#include "editors/metadata/ufImageProps.h"
#include "editors/params/uMacroParamEditorHandler.h"
#include "metadata/uMacroParser.h"

#include <QLineEdit>
#include <QScopeGuard>
#include <QTabBar>
#include <QTabWidget>

namespace brs::test::e2e {

// Answers the dialog Alt+Enter opens for File: once it has read the file, the first page's title field (which
// holds Before) is clicked, Added typed at its end, and OK clicked.
inline void ExpectTitleTyped(TModalAnswers& Answers, const QString& File, const QString& Before, const QString& Added)
{
    Answers.Expect(QStringLiteral("Image Properties (IPTC/XMP)..."),
                   [](QWidget* W) { return qobject_cast<editors::TdlgImageProps*>(W) != nullptr; },
                   [File, Before, Added](QWidget* W) {
                       auto* dialog = static_cast<editors::TdlgImageProps*>(W);
                       editors::TfraImageProps* frame = dialog->fraImageProps;
                       editors::TfraImageMetaInfo* info = frame->MetaInfo();
                       const auto closeLeftOpen = qScopeGuard([dialog] {
                           if (dialog->isVisible()) dialog->done(QDialog::Rejected);
                       });
                       ASSERT_TRUE(WaitFor([&] {
                           return frame->ImageItem() && QString(frame->ImageItem()->FileName) == File &&
                                  !frame->timRefresh->isActive();
                       }, 15000));
                       ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
                       QTabBar* bar = info->PageControl1->tabBar();
                       QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
                       QLineEdit* field = nullptr;
                       for (auto* edit : info->PageControl1->widget(0)->findChildren<QLineEdit*>())
                           for (const macros::TMacroParam* p = editors::TMacroParamEditorHandler::ParamOf(edit); p && !field;
                                p = p->ParentParam())
                               if (p->ParamCommand == QLatin1String("dc:title")) field = edit;
                       ASSERT_NE(field, nullptr) << "no title field";
                       ASSERT_EQ(field->text(), Before);
                       QTest::mouseClick(field, Qt::LeftButton);
                       QTest::keyClick(field, Qt::Key_End);
                       QTest::keyClicks(field, Added);
                       ASSERT_EQ(field->text(), Before + Added);
                       EXPECT_TRUE(frame->Modified());
                       Click(dialog->OKBtn);
                   });
}

}  // namespace brs::test::e2e
