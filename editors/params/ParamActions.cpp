/*
 * Makes actions from table rows and switches their shortcuts with the focus. MakeParamAction keeps
 * the row's shortcut in a dynamic property of the action, and UpdateFocusShortcuts restores it
 * from there after having cleared it.
 */
#include "ParamActions.h"

#include "foundation/settings/omPublic_translate.h"

#include <QAction>
#include <QApplication>
#include <QWidget>

namespace brs::editors {

const TParamActionRow ListActionRows[ListActionCount] = {
    {"actAdd", "&Add", "add a new item...", QKeySequence(Qt::Key_Insert), true},
    {"actEdit", "&Edit", "edit this item...", QKeySequence(Qt::Key_Return), true},
    {"actDelete", "&Delete", "delete the selected item...", QKeySequence(Qt::Key_Delete), true},
    {"actRefresh", "&Refresh", "refresh the list...", QKeySequence(Qt::Key_F5), false},
    {"actSelectAll", "&Select All", "", QKeySequence(Qt::CTRL | Qt::Key_A), false},
};

QAction* MakeParamAction(QWidget* Owner, const TParamActionRow& Row)
{
    auto* action = new QAction(TranslateText(QString::fromLatin1(Row.Caption)), Owner);
    action->setObjectName(QLatin1String(Row.Name));
    if (*Row.Hint) action->setToolTip(TranslateText(QString::fromLatin1(Row.Hint)));
    action->setShortcut(Row.Shortcut);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The action's own shortcut is emptied while the focus is elsewhere, so this copy is what it
    // is restored from.
    action->setProperty("MacroShortcut", Row.Shortcut);
    action->setProperty("MacroFocusOnly", Row.FocusOnly);
    Owner->addAction(action);
    return action;
}

bool HasFocusWithin(const QWidget* Widget)
{
    const QWidget* focused = QApplication::focusWidget();
    // With no focused widget in the application the answer is false.
    return focused && (focused == Widget || Widget->isAncestorOf(focused));
}

void UpdateFocusShortcuts(QWidget* Owner)
{
    const bool focused = HasFocusWithin(Owner);
    // Goes through the owner's actions, so an action must have been added to the owner to be
    // switched; F5 and Ctrl+A are not focus-only and stay set.
    for (QAction* action : Owner->actions())
        if (action->property("MacroFocusOnly").toBool())
            action->setShortcut(focused ? action->property("MacroShortcut").value<QKeySequence>() : QKeySequence());
}

}  // namespace brs::editors
