// A macro-param list or tree frame on a shown, active window beside a line edit; and the focus rule of the
// lists: Insert, Delete and Enter belong to the list's actions only while the list has the focus, so that a field
// beside it keeps its Delete; with the focus on the list, Delete asks.
#pragma once

#include "foundation/dialogs/omPublic_msgdlg.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace brs::editors {

template <class TFrame>
struct TFrameHost {
    QWidget Window;
    TFrame* Frame;
    QLineEdit* Beside;

    TFrameHost()
    {
        auto* layout = new QHBoxLayout(&Window);
        Frame = new TFrame(&Window);
        Beside = new QLineEdit(&Window);
        layout->addWidget(Frame);
        layout->addWidget(Beside);
        Window.resize(600, 300);
        Window.show();
        Window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&Window));
    }
};

inline void CheckShortcutsFollowTheFocus(QTreeWidget* List, QLineEdit* Beside, QAction* Add, QAction* Edit,
                                         QAction* Delete, QAction* Refresh)
{
    TScriptedMessageDialogs dialogs;
    TMessageDialogsScope scope(&dialogs);
    Beside->setFocus();
    Beside->setText("xy");
    Beside->setCursorPosition(0);
    List->topLevelItem(0)->setSelected(true);
    QTest::keyClick(Beside, Qt::Key_Delete);
    EXPECT_EQ(Beside->text(), "y");
    EXPECT_TRUE(dialogs.Requests.empty());
    for (QAction* action : {Add, Edit, Delete})
        EXPECT_TRUE(action->shortcut().isEmpty()) << action->objectName().toStdString();
    EXPECT_EQ(Refresh->shortcut(), QKeySequence(Qt::Key_F5));

    List->setFocus();
    EXPECT_EQ(Delete->shortcut(), QKeySequence(Qt::Key_Delete));
    EXPECT_EQ(Add->shortcut(), QKeySequence(Qt::Key_Insert));
    EXPECT_EQ(Edit->shortcut(), QKeySequence(Qt::Key_Return));
    dialogs.Press(mbNo);
    QTest::keyClick(List, Qt::Key_Delete);
    EXPECT_EQ(dialogs.Requests.size(), 1u);
}

}  // namespace brs::editors
