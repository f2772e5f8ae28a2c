// Works on a catalogue until it is killed, printing each step once it is stored (for the crash tests).
// Mode "label-editor" <catalogue folder> <label GUID> <item GUID>: a label editor on the label, storing
// directly, with the item set, adds sub-labels one by one (each named through the rename question, every
// second one renamed once more) and ticks each new row's check box. It prints "label <GUID> <name>" after each
// name is stored and "link <GUID>" after each tick.
#include "shell/labels/dialogCatalogItem.h"
#include "shell/labels/ufCatalogItem.h"
#include "shell/labels/ufCatalogItems.h"

#include "catalog/kvDataModule.h"
#include "catalog/uCatalog.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic.h"
#include "model/uWallSched_Files.h"
#include "setup/uPublic.h"

#include <QApplication>
#include <QTreeWidget>
#include <cstdio>
#include <cstring>

using namespace brs;

namespace {

void Print(const char* Kind, const TCatalogItemProp* Prop, const QString& Text = QString())
{
    std::printf("%s %s%s\n", Kind, qPrintable(Prop->GUID()), Text.isEmpty() ? "" : qPrintable(QLatin1Char(' ') + Text));
    std::fflush(stdout);
}

int LabelEditor(const QString& Folder, const QString& LabelGUID, const QString& ItemGUID)
{
    CatalogDir = Folder;
    WriteToRegistry(QStringLiteral("DBSettings"), QStringLiteral("OpenCatalog"), 1);
    TScriptedMessageDialogs dialogs;
    const TMessageDialogsScope scope(&dialogs);
    TOwnedPtr<TKVDM> module(NewObject<TKVDM>(nullptr, false));
    if (!module->Connected()) return 1;
    TOwnedPtr<TCatalog> catalog(NewObject<TCatalog>(nullptr, module.get()));
    TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
    if (!catalog->FindItemByGUID(ItemGUID, item.get())) return 1;
    TOwnedPtr<TCatalogItemProp> label(NewObject<TCatalogItemProp>(nullptr));
    label->SetGUID(LabelGUID);
    label->PropName = QStringLiteral("Trips");

    TdlgCatalogItem editor;
    editor.SetCatalog(catalog.get());
    editor.Prop()->Assign(label.get());
    editor.SetItem(item.get());
    editor.SetParentGUID(catalog_guids::Places);
    editor.SetStoreDirect(true);
    editor.show();
    TfraCatalogItems* list = editor.fraCatalogItem1->fraCatalogItems1;
    for (int i = 1;; ++i) {
        dialogs.Type(QStringLiteral("Label %1").arg(i));
        list->NewItem();
        TCatalogItemProp* added = list->SelectedProp();
        if (!added) return 1;
        Print("label", added, added->PropName);
        if (i % 2 == 0) {
            dialogs.Type(QStringLiteral("Renamed %1").arg(i));
            list->RenameItem();
            Print("label", added, added->PropName);
        }
        list->lvItems->currentItem()->setCheckState(0, Qt::Checked);
        Print("link", added);
        QCoreApplication::processEvents();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitializeDataModel();
    InitializeDataModule();
    InitializeCatalog();
    try {
        if (argc == 5 && std::strcmp(argv[1], "label-editor") == 0)
            return LabelEditor(QString::fromLocal8Bit(argv[2]), QString::fromLatin1(argv[3]), QString::fromLatin1(argv[4]));
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        return 1;
    }
    return 2;
}
