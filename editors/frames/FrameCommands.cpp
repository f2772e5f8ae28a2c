/*
 * Builds actions and runs their commands through a handler that logs an Exception and shows it in
 * an error box.
 */
#include "FrameCommands.h"

#include "foundation/dialogs/omPublic_msgdlg.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcFrameCommands, "brs.editors.frames")

namespace brs::editors {

QAction* NewFrameAction(QObject* Owner, const char* Name, const char* Caption, const char* Hint)
{
    auto* action = new QAction(QString::fromUtf8(Caption), Owner);
    action->setObjectName(QLatin1String(Name));
    action->setToolTip(QString::fromUtf8(Hint));
    return action;
}

void RunFrameCommand(const std::function<void()>& Command)
{
    try {
        Command();
    } catch (const Exception& e) {
        qCWarning(lcFrameCommands) << e.Message();
        MessageDlg(e.Message(), mtError, {mbOK});
    }
}

void ConnectFrameCommands(std::initializer_list<std::pair<QAction*, std::function<void()>>> Commands)
{
    // The lambda copies the command because the initializer list's entries end with the call; the
    // action is also the context object, so the connection lasts as long as the action.
    for (const auto& entry : Commands)
        QObject::connect(entry.first, &QAction::triggered, entry.first,
                         [command = entry.second] { RunFrameCommand(command); });
}

}  // namespace brs::editors
