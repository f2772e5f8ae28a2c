// Clicks a check box or radio button where the user does: on its indicator (the middle of a wide button
// may lie beside its caption, where a click does nothing).
#pragma once

#include <QAbstractButton>
#include <QTest>

namespace brs::editors {

inline void ClickButton(QAbstractButton* Button)
{
    QTest::mouseClick(Button, Qt::LeftButton, {}, QPoint(6, Button->height() / 2));
}

}  // namespace brs::editors
