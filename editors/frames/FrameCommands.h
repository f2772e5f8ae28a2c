// The commands of the frame library and designer frames: their actions made from name, caption and hint, and
// run so that an error of a command shows as the interface's error box (and is logged).
#pragma once

#include <QAction>
#include <functional>

namespace brs::editors {

QAction* NewFrameAction(QObject* Owner, const char* Name, const char* Caption, const char* Hint);
// Connects each action to its command, run through RunFrameCommand.
void ConnectFrameCommands(std::initializer_list<std::pair<QAction*, std::function<void()>>> Commands);
void RunFrameCommand(const std::function<void()>& Command);

}  // namespace brs::editors
