// Shows a picture in the image viewer frame and chooses an entry of its image menu's Open With submenu, in a
// process of its own, so that each test gives GIO a desktop of its own before GIO's first look at it:
//   probe [--program <extension> <path>]... <picture> <hint>
// --program adds a program of the user's own for the extension (as the Open With customisation stores them).
// Prints the Open With submenu ("caption<TAB>hint" per entry, "-" per separator), then "chose<TAB>caption"
// for the entry whose hint is <hint> ("no entry<TAB><hint>" and exit code 1 when there is none), and then
// "notice<TAB>text" for every message shown.
#include "viewer/frame/ufImageViewer.h"
#include "testing/TsanOptions.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/objects/OM.h"
#include "foundation/settings/omPublic.h"
#include "foundation/system/omPublic_Shell.h"
#include "model/uWallSched_Collections.h"
#include "model/uWallSched_Files.h"
#include "model/uWallSched_ImageItem.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QMenu>
#include <QTextStream>
#include <QVBoxLayout>
#include <cstdio>
#include <memory>

using namespace brs;

namespace {

QTextStream& Out()
{
    static QTextStream out(stdout);
    return out;
}

int Usage()
{
    std::fputs("usage: probe [--program <extension> <path>]... <picture> <hint>\n", stderr);
    return 2;
}

// Runs events until Done holds or five seconds passed.
bool WaitFor(const std::function<bool()>& Done)
{
    QElapsedTimer timer;
    timer.start();
    while (!Done() && timer.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return Done();
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    SetCompany(QStringLiteral("Velkin"));
    SetApplicationCode(QStringLiteral("BRS"));
    TScriptedMessageDialogs dialogs;
    TMessageDialogsScope dialogScope(&dialogs);
    QStringList args = application.arguments().mid(1);
    QMap<QString, QStringList> programs;
    while (args.size() >= 3 && args.front() == QLatin1String("--program")) {
        programs[args[1]] << args[2];
        args = args.mid(3);
    }
    for (auto list = programs.cbegin(); list != programs.cend(); ++list)
        WriteToRegistry(QStringLiteral("OpenWith"), list.key(), Variant(list.value().join(QLatin1Char('\n'))));
    if (args.size() != 2) return Usage();

    int result = 0;
    {
        TDataModelSetup model;
        const TOwnedPtr<TImageCollection> gallery(NewObject<TImageCollection>(nullptr));
        TImageItem* image = gallery->Items()->Add();
        image->FileName = args[0];
        QWidget window;
        window.resize(640, 480);
        auto* layout = new QVBoxLayout(&window);
        auto* frame = new TfraImageViewer(&window);
        layout->addWidget(frame, 1);
        frame->GetOptions()->UseReadAhead = false;
        frame->GetOptions()->UseMonitorICS = false;
        window.show();
        frame->ShowImage(image, false, false, true, false);
        // The submenus are filled as the menu opens, as a right click on the picture opens it.
        frame->pmImage->popup(frame->mapToGlobal(QPoint(10, 10)));
        if (!WaitFor([&] { return frame->pmImage->isVisible(); })) Out() << "menu not shown\n";
        frame->pmImage->hide();
        QAction* chosen = nullptr;
        for (QAction* entry : frame->pmOpenWith->actions()) {
            if (entry->isSeparator()) {
                Out() << "-\n";
                continue;
            }
            Out() << entry->text() << '\t' << entry->statusTip() << '\n';
            if (!chosen && entry->statusTip() == args[1]) chosen = entry;
        }
        if (chosen) {
            Out() << "chose\t" << chosen->text() << '\n';
            chosen->trigger();
        } else {
            Out() << "no entry\t" << args[1] << '\n';
            result = 1;
        }
    }
    for (const TMessageDialogRequest& request : dialogs.Requests) Out() << "notice\t" << request.Message << '\n';
    Out().flush();
    return result;
}
