// Control helpers of the helper unit: the file-type icon of a file name, a main menu turned into tool
// buttons, enabling and disabling a control with the matching background, the control of a class under a
// point, and the caret position in an edit control.
#pragma once

#include <QImage>
#include <QPoint>

class QMenuBar;
class QToolBar;
class QWidget;
struct QMetaObject;

namespace brs {

// The icon of the file name's type (the file need not exist), 16 pixels small or 32 large: the bitmap takes
// the icon's size, transparent, with the icon drawn at its top-left corner.
void GetFileIcon(QImage& Bitmap, const QString& FileName, bool Small);

// Mirrors the menu bar's top-level menus as flat tool buttons showing their captions, in the menu's order,
// each opening its menu ("-" entries become separators); the tool bar is made as wide as its buttons
// (its width and minimum width) and the menu bar is hidden.
void SetMainMenuInToolbar(QWidget* Form, QMenuBar* MainMenu, QToolBar* ToolBar);

// Enables or disables the control and paints its background with the window colour (enabled) or the
// button-face colour (disabled); its children's own settings are not changed.
void SetState(QWidget* Control, bool Enabled);
inline void Enable(QWidget* Control) { SetState(Control, true); }
inline void Disable(QWidget* Control) { SetState(Control, false); }

// The control of the class (or derived from it) under the point (in Control's coordinates): the child
// directly under the point when it is of the class, else the search goes on inside that child; none when
// nothing of the class is under the point. Hidden children are not under any point; disabled ones are.
QWidget* FindControlAtPos(QWidget* Control, const QPoint& Point, const QMetaObject& Class);
template <class T>
T* FindControlAtPos(QWidget* Control, const QPoint& Point)
{
    return static_cast<T*>(FindControlAtPos(Control, Point, T::staticMetaObject));
}

// The caret of a line or text edit: column (x) and line (y) of the selection's start, both from 0.
QPoint GetMemoCaretPos(const QWidget* Edit);

}  // namespace brs
