// Burns one file to a file pseudo-drive through the burning dialog in a process of its own, under a file
// size limit the caller chooses (RLIMIT_FSIZE), so that the write fails part way. It answers Yes to the
// burn question and prints what happened: whether files were burned, the dialog's result when closed, and
// every message shown, one per line.
//   brs_shell_burn_probe <pseudo-drive file> <source file> <size limit in bytes>
#include "shell/dialogBurner.h"
#include "shell/ufFileBurner.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "model/uWallSched_Transfer.h"
#include "testing/TsanOptions.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>

int main(int argc, char** argv)
{
    if (argc != 4) return 2;
    const rlim_t limit = rlim_t(std::strtoll(argv[3], nullptr, 10));
    const rlimit fileSize{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &fileSize) != 0) return 3;
    std::signal(SIGXFSZ, SIG_IGN);  // a write over the limit fails with EFBIG instead of ending the process
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    brs::TScriptedMessageDialogs dialogs;
    brs::TMessageDialogsScope scope(&dialogs);
    dialogs.Press(brs::mbYes);
    brs::TDiscBurner::AddPseudoDrive(QString::fromLocal8Bit(argv[1]), int64_t(100) * 1048576);
    int result = -1;
    {
        brs::TdlgBurner dialog;
        brs::TfraFileBurner* frame = dialog.fraFileBurner1;
        frame->LoadDevices();
        dialog.AddFile(QString(), QString::fromLocal8Bit(argv[2]), QString());
        frame->BurnDisc(1);
        QElapsedTimer clock;
        clock.start();
        while ((frame->mcdb->Writing() || frame->WriteTimer->isActive()) && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::printf("burned=%d\n", dialog.BurnFiles()->HasBurnedFiles() ? 1 : 0);
        dialogs.Press(brs::mbYes);  // "unburned files in your design": close anyway
        dialog.done(brs::mrAbort);
        result = dialog.result();
    }
    std::printf("result=%d\n", result);
    for (const brs::TMessageDialogRequest& request : dialogs.Requests)
        std::printf("message=%s\n", request.Message.simplified().toUtf8().constData());
    return 0;
}
