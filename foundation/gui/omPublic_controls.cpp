/*
 * Small stateless helpers for Qt widgets, each working only on the widgets, image or file name
 * passed in. Icon drawing looks the type up by name and paints the result into a caller's image.
 * The point search walks down the widget tree one level at a time, translating the point into each
 * child's coordinates. Colour changes go through palettes, and menu captions reach the tool bar
 * through the menu's own actions, so menu and buttons share state.
 */
#include "omPublic_controls.h"

#include <QAction>
#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeDatabase>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

namespace brs {

namespace {

// Tries the most specific source first: folder icon for an existing directory, then the theme's
// icon for the exact type, then for its generic family, and last a plain file icon.
QIcon IconOfType(const QString& fileName)
{
    if (QFileInfo(fileName).isDir())
        return QFileIconProvider().icon(QFileIconProvider::Folder);
    // Matching by extension alone never opens the file, so a name without a file behind it still
    // gets a type.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    for (const QString& name : {type.iconName(), type.genericIconName()})
        if (QIcon::hasThemeIcon(name))
            return QIcon::fromTheme(name);
    return QFileIconProvider().icon(QFileIconProvider::File);
}

// The child directly under a point: the topmost visible child widget whose rectangle holds it.
QWidget* ChildAt(QWidget* parent, const QPoint& point)
{
    const QObjectList& children = parent->children();
    // Qt keeps children in stacking order with the topmost last, so the backward walk meets the
    // uppermost widget first.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto* child = qobject_cast<QWidget*>(*it);
        // Child windows are skipped because their geometry is in screen coordinates. isHidden
        // rather than isVisible lets the search work before the parent itself is shown.
        if (child && !child->isWindow() && !child->isHidden() && child->geometry().contains(point))
            return child;
    }
    return nullptr;
}

void SetBackground(QWidget* control, const QColor& colour)
{
    QPalette palette = control->palette();
    // All three colour groups are set because a disabled widget paints from the Disabled group and
    // one in an inactive window from Inactive.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (const QPalette::ColorRole role : {QPalette::Base, QPalette::Window})
            palette.setColor(group, role, colour);
    control->setPalette(palette);
}

}  // namespace

void GetFileIcon(QImage& Bitmap, const QString& FileName, bool Small)
{
    const int size = Small ? 16 : 32;
    Bitmap = QImage(size, size, QImage::Format_ARGB32_Premultiplied);
    Bitmap.fill(Qt::transparent);
    QPainter painter(&Bitmap);
    IconOfType(FileName).paint(&painter, QRect(0, 0, size, size), Qt::AlignLeft | Qt::AlignTop);
}

void SetMainMenuInToolbar(QWidget* Form, QMenuBar* MainMenu, QToolBar* ToolBar)
{
    if (!MainMenu || !ToolBar)
        return;
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    int width = 0;
    for (QAction* item : MainMenu->actions()) {
        if (item->isSeparator() || item->text() == QLatin1String("-")) {
            width += ToolBar->widgetForAction(ToolBar->addSeparator())->sizeHint().width();
            continue;
        }
        auto* button = new QToolButton(ToolBar);
        // The button takes text, enabled state and menu from the action, so later changes to the
        // menu entry show up here too.
        button->setDefaultAction(item);
        button->setPopupMode(QToolButton::InstantPopup);
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        ToolBar->addWidget(button);
        width += button->sizeHint().width();
    }
    ToolBar->setMinimumWidth(width);
    ToolBar->resize(width, ToolBar->height());
    MainMenu->hide();
    if (Form)
        Form->updateGeometry();
}

void SetState(QWidget* Control, bool Enabled)
{
    if (!Control)
        return;
    Control->setEnabled(Enabled);
    // Colours come from the application's palette for this kind of widget, not from the control's
    // own, which an earlier call has already overwritten.
    const QPalette standard = QApplication::palette(Control);
    SetBackground(Control, standard.color(QPalette::Active, Enabled ? QPalette::Base : QPalette::Button));
    Control->repaint();
}

QWidget* FindControlAtPos(QWidget* Control, const QPoint& Point, const QMetaObject& Class)
{
    QWidget* child = Control ? ChildAt(Control, Point) : nullptr;
    if (!child)
        return nullptr;
    if (child->metaObject()->inherits(&Class))
        return child;
    // With a child at (10, 20), the point (15, 25) becomes (5, 5) inside it. Siblings lying
    // beneath the topmost child are not searched.
    return FindControlAtPos(child, Point - child->pos(), Class);
}

QPoint GetMemoCaretPos(const QWidget* Edit)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(Edit))
        return {line->hasSelectedText() ? line->selectionStart() : line->cursorPosition(), 0};
    QTextCursor cursor;
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(Edit))
        cursor = plain->textCursor();
    else if (const auto* rich = qobject_cast<const QTextEdit*>(Edit))
        cursor = rich->textCursor();
    else
        return {0, 0};
    const QTextBlock block = cursor.document()->findBlock(cursor.selectionStart());
    return {cursor.selectionStart() - block.position(), block.blockNumber()};
}

}  // namespace brs
