// Builds and carries out the Open With and Send To menus in a process of its own, so that each test gives
// GIO a desktop of its own before GIO's first look at it. Prints what it did, one line each:
//   probe [--program <extension> <path>]... menu <file>         the Open With menu of the file
//   probe sendto                                                the Send To menu
//   probe [--program <extension> <path>]... run <file> <hint>   carries out the Open With item with the hint
//   probe send <file> <hint>                                    carries out the Send To item with the hint
//   probe info <extension>                                      GetFileTypeInfo
//   probe [--refuse] viewer-open <file>                         the collection viewer's "&Open With" on the file
// With --refuse the desktop opens nothing (and each document it was asked to open prints as "refused").
// A menu prints its title, then "caption<TAB>hint" per item and "-" per separator. Afterwards every notice
// shown prints as "notice<TAB>text" and every document opened by the desktop as "opened<TAB>url".
#include "shell/OpenWith.h"
#include "testing/TsanOptions.h"
#include "shell/ufCollectionViewer.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/objects/OM.h"
#include "foundation/settings/omPublic.h"
#include "foundation/system/omPublic_Shell.h"
#include "model/uWallSched_Collections.h"
#include "model/uWallSched_Files.h"
#include "model/uWallSched_ImageItem.h"

#include <QAction>
#include <QApplication>
#include <QMap>
#include <QMenu>
#include <QTextStream>
#include <cstdio>

using namespace brs;

namespace {

QTextStream& Out()
{
    static QTextStream out(stdout);
    return out;
}

void PrintMenu(const QMenu& Menu)
{
    Out() << Menu.title() << '\n';
    for (const QAction* item : Menu.actions()) {
        if (item->isSeparator())
            Out() << "-\n";
        else
            Out() << item->text() << '\t' << item->statusTip() << '\n';
    }
}

QAction* ItemWithHint(const QMenu& Menu, const QString& Hint)
{
    for (QAction* item : Menu.actions())
        if (!item->isSeparator() && item->statusTip() == Hint) return item;
    return nullptr;
}

int Usage()
{
    std::fputs("usage: probe [--program <extension> <path>]... menu|sendto|run|send|info ...\n", stderr);
    return 2;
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
    const bool refuse = !args.isEmpty() && args.front() == QLatin1String("--refuse");
    if (refuse) args.removeFirst();
    QStringList opened;
    SetUrlOpener([&opened, refuse](const QUrl& url) {
        opened << url.toString(QUrl::FullyEncoded);
        return !refuse;
    });

    QMap<QString, QStringList> programs;
    while (args.size() >= 3 && args.front() == QLatin1String("--program")) {
        programs[args[1]] << args[2];
        args = args.mid(3);
    }
    for (auto list = programs.cbegin(); list != programs.cend(); ++list)
        WriteToRegistry(QStringLiteral("OpenWith"), list.key(), Variant(list.value().join(QLatin1Char('\n'))));
    if (args.isEmpty()) return Usage();

    const QString command = args.takeFirst();
    int result = 0;
    QMenu menu;
    if (command == QLatin1String("menu") && args.size() == 1) {
        BuildOpenWithMenu(&menu, args[0], nullptr, nullptr);
        PrintMenu(menu);
    } else if (command == QLatin1String("sendto") && args.isEmpty()) {
        BuildSendToMenu(&menu, nullptr, nullptr);
        PrintMenu(menu);
    } else if ((command == QLatin1String("run") || command == QLatin1String("send")) && args.size() == 2) {
        const bool sendTo = command == QLatin1String("send");
        if (sendTo)
            BuildSendToMenu(&menu, nullptr, nullptr);
        else
            BuildOpenWithMenu(&menu, args[0], nullptr, nullptr);
        QAction* item = ItemWithHint(menu, args[1]);
        if (!item) {
            Out() << "no item\t" << args[1] << '\n';
            result = 1;
        } else {
            const TOwnedPtr<TImageItem> image(NewObject<TImageItem>(nullptr));
            image->FileName = args[0];
            sendTo ? RunSendToItem(image.get(), item) : RunOpenWithItem(image.get(), item);
        }
    } else if (command == QLatin1String("info") && args.size() == 1) {
        const TFileTypeInfo info = GetFileTypeInfo(args[0]);
        Out() << info.FileType << '\t' << info.Description << '\t' << info.Icon << '\t' << info.OpenCommand << '\n';
    } else if (command == QLatin1String("viewer-open") && args.size() == 1) {
        InitializeDataModel();
        {
            const TOwnedPtr<TImageCollection> gallery(NewObject<TImageCollection>(nullptr));
            TImageItem* image = gallery->Items()->Add();
            image->FileName = args[0];
            TfraCollectionViewer viewer;
            viewer.SetCollection(gallery.get(), false);
            viewer.SelectImage(image);
            viewer.actOpenWithExecute();
        }
        FinalizeDataModel();
    } else {
        return Usage();
    }
    for (const TMessageDialogRequest& request : dialogs.Requests) Out() << "notice\t" << request.Message << '\n';
    for (const QString& url : opened) Out() << (refuse ? "refused\t" : "opened\t") << url << '\n';
    Out().flush();
    return result;
}
