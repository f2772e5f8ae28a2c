#pragma once

#include <QProcess>

#include <csignal>
#include <sys/types.h>

namespace brs::test {

// Kills a child process at once. A child that has ended already has no process id (0), and kill(0) would
// kill the whole process group: the test run with it.
inline void KillChild(QProcess& Child)
{
    if (const qint64 pid = Child.processId(); pid > 0) ::kill(pid_t(pid), SIGKILL);
}

}  // namespace brs::test
