// Works on a catalogue until it is killed, printing each step once it is stored (for the crash tests).
// Mode "label-editor" <catalogue folder> <label GUID> <item GUID>: a label editor on the label, storing
// directly, with the item set, adds sub-labels one by one (each named through the rename question, every
// second one renamed once more) and ticks each new row's check box. It prints "label <GUID> <name>" after each
// name is stored and "link <GUID>" after each tick.
// Mode "catalog-tree" <catalogue folder> <picture folder>: the main window with the catalogue switched on, every
// picture of the folder in its collection and marked, F6's tree docked beside it; the boxes of the labels
// under Keywords are clicked one by one, each assigning its label to every marked picture. It prints
// "selected <count>" once the tree holds the pictures and "click <GUID>" after each click is stored.
// Mode "rating" <catalogue folder> <picture folder>: the main window with the catalogue switched on, every
// picture of the folder in its collection and marked, then "4 stars" of the viewer's rating menu. It prints
// "rated <file>" once each picture's row and file are written.
// Mode "classify-manager" <catalogue folder> <picture folder> <label GUID>: the classify manager over every
// picture of the folder (each catalogued first), the label bound to Ctrl+F1; it moves from picture to picture
// pressing Ctrl+F1 on each. It prints "ready <count>" once the pictures are catalogued and "hot <file>" after each
// press is stored.
#include "shell/classify/ufClassifyManager.h"
#include "shell/labels/dialogCatalogItem.h"
#include "shell/labels/dialogCatalogTree.h"
#include "shell/labels/ufCatalogTree.h"
#include "shell/labels/uParamTreeView.h"
#include "shell/ufBatchProcessor.h"
#include "shell/ufCollectionViewer.h"
#include "shell/uBrisval.h"
#include "shell/labels/ufCatalogItem.h"
#include "shell/labels/ufCatalogItems.h"

#include "catalog/kvDataModule.h"
#include "catalog/uCatalog.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic.h"
#include "metadata/uXMP_schema.h"
#include "effects/uEffectProcessor_batch.h"
#include "model/uWallSched_Collections.h"
#include "model/uWallSched_Files.h"
#include "model/uWallSched_ImageItem.h"
#include "model/uWallSched_Model.h"
#include "setup/uPublic.h"
#include "testing/TsanOptions.h"

#include <QApplication>
#include <QDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QUuid>
#include <QTreeWidget>
#include <cstdio>
#include <cstring>
#include <memory>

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

// The first parameter (box) a node's text offers.
QString FirstParam(QTreeWidgetItem* Node)
{
    QTextDocument document;
    document.setHtml(TParamTreeView::NodeText(Node));
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor()) return it.fragment().charFormat().anchorHref();
    return QString();
}

int Fail(const char* Step)
{
    std::fprintf(stderr, "the probe failed at %s\n", Step);
    return 1;
}

// The main window as the catalog-tree and rating modes start it: the catalogue switched on, every picture of
// the folder in its collection (its file read) and marked. Null once a step failed, told on the error output.
std::unique_ptr<TfrmBrisval> MainWindowWithMarkedPictures(const QString& Pictures)
{
    // The program's settings key first: the switch is read under it.
    if (!InitializeMainUnit()) {
        Fail("step 1");
        return nullptr;
    }
    WriteToRegistry(QStringLiteral("DBSettings"), QStringLiteral("OpenCatalog"), 1);
    auto window = std::make_unique<TfrmBrisval>();
    if (!window->Catalog() || !window->actUseCatalog->isChecked()) {
        Fail("step 2");
        return nullptr;
    }
    window->show();
    TfraCollectionViewer* viewer = window->fraBatchProcessor1->fraCollectionViewer1;
    TImageCollection* collection = window->fraBatchProcessor1->Batch()->Collection();
    for (const QFileInfo& file : QDir(Pictures).entryInfoList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name)) {
        TImageItem* image = collection->Items()->Add();
        image->FileName = file.absoluteFilePath();
        image->SetGUID(QUuid::createUuid().toString(QUuid::WithBraces).toUpper());
        image->UpdateFileInfo(true);
    }
    viewer->RefreshList(false, false);
    for (int i = 0; i < collection->Items()->Count(); ++i) collection->Items()->Items(i)->SetMarked(true);
    viewer->SyncSelection();
    if (viewer->MarkedCount() != collection->Items()->Count()) {
        Fail("step 3");
        return nullptr;
    }
    return window;
}

int CatalogTree(const QString& Folder, const QString& Pictures)
{
    CatalogDir = Folder;
    TScriptedMessageDialogs dialogs;
    const TMessageDialogsScope scope(&dialogs);
    const std::unique_ptr<TfrmBrisval> window = MainWindowWithMarkedPictures(Pictures);
    if (!window) return 1;
    TfraCollectionViewer* viewer = window->fraBatchProcessor1->fraCollectionViewer1;
    viewer->actCatalogSelectedExecute();
    TdlgCatalogTree* tree = window->CatalogTree();
    if (!tree || !tree->isVisible()) return Fail("step 4");
    TfraCatalogTree* frame = tree->fraCatalogTree1;
    std::printf("selected %d\n", int(frame->SelectedItems()->Count()));
    std::fflush(stdout);
    frame->RefreshTree(true);
    // Found (and expanded) again before each click: the tree may be rebuilt meanwhile, its nodes made anew.
    const auto expandedKeywords = [frame]() -> QTreeWidgetItem* {
        for (QTreeWidgetItem* n = frame->tvCatalog->FirstNode(); n; n = TParamTreeView::NextNode(n))
            if (n->text(0).simplified() == QLatin1String("Keywords")) {
                n->setExpanded(true);
                return n;
            }
        return nullptr;
    };
    for (int i = 0;; ++i) {
        QTreeWidgetItem* keywords = expandedKeywords();
        if (!keywords) return Fail("step 5");
        if (i >= keywords->childCount()) break;
        QTreeWidgetItem* node = keywords->child(i);
        auto* label = dynamic_cast<TCatalogItemProp*>(TfraCatalogTree::NodeData(node));
        const QString param = FirstParam(node);
        if (!label || param.isEmpty()) return Fail("step 6");
        const QString guid = label->GUID();
        frame->tvCatalog->OnParamClick(node, param);
        std::printf("click %s\n", qPrintable(guid));
        std::fflush(stdout);
        QCoreApplication::processEvents();
    }
    return 0;
}

int Rating(const QString& Folder, const QString& Pictures)
{
    CatalogDir = Folder;
    // The XMP unit, as the program starts it, over data files of the probe's own.
    InitializeXMPUnit(Folder + QStringLiteral("/xmp"), QString());
    TScriptedMessageDialogs dialogs;
    const TMessageDialogsScope scope(&dialogs);
    const std::unique_ptr<TfrmBrisval> window = MainWindowWithMarkedPictures(Pictures);
    if (!window) return 1;
    TfraCollectionViewer* viewer = window->fraBatchProcessor1->fraCollectionViewer1;
    TImageCollection* collection = window->fraBatchProcessor1->Batch()->Collection();
    // The rating command steps through the marked pictures in collection order.
    int done = 0;
    viewer->ProgressStepped = [&](TdlgProgress*) {
        std::printf("rated %s\n", qPrintable(collection->Items()->Items(done++)->FileName));
        std::fflush(stdout);
    };
    viewer->SetRating(4);
    return done == collection->Items()->Count() ? 0 : Fail("step 7");
}

int ClassifyManager(const QString& Folder, const QString& Pictures, const QString& LabelGUID)
{
    CatalogDir = Folder;
    WriteToRegistry(QStringLiteral("DBSettings"), QStringLiteral("OpenCatalog"), 1);
    TScriptedMessageDialogs dialogs;
    const TMessageDialogsScope scope(&dialogs);
    TOwnedPtr<TKVDM> module(NewObject<TKVDM>(nullptr, false));
    if (!module->Connected()) return Fail("step 1");
    TOwnedPtr<TCatalog> catalog(NewObject<TCatalog>(nullptr, module.get()));
    QStringList hot(TfraClassifyManager::HotKeyCount, QString());
    hot[0] = LabelGUID;
    WriteToRegistry(QStringLiteral("ClassifyManager"), QStringLiteral("HotKeys"), hot.join(QLatin1Char(',')));
    TfraClassifyManager frame;
    frame.Catalog = catalog.get();
    TImageCollection* collection = frame.Collection();
    TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
    for (const QFileInfo& file : QDir(Pictures).entryInfoList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name)) {
        TImageItem* image = collection->Items()->Add();
        image->FileName = file.absoluteFilePath();
        image->UpdateFileInfo(false);
        if (!catalog->FindOrAddImageItem(image, item.get(), false)) return Fail("step 2");
    }
    frame.show();
    frame.Initialize();
    std::printf("ready %d\n", int(collection->Items()->Count()));
    std::fflush(stdout);
    if (frame.HotLabels().value(0) != LabelGUID) return Fail("step 3");
    for (int round = 0; round < 1000; ++round)
        for (int i = 0; i < collection->Items()->Count(); ++i) {
            TImageItem* image = collection->Items()->Items(i);
            frame.SetCurrentImage(image);
            frame.actHotProp[0]->trigger();
            std::printf("hot %s\n", qPrintable(image->FileName));
            std::fflush(stdout);
            QCoreApplication::processEvents();
        }
    return 0;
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
        if (argc == 5 && std::strcmp(argv[1], "classify-manager") == 0)
            return ClassifyManager(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                                   QString::fromLatin1(argv[4]));
        if (argc == 4 && std::strcmp(argv[1], "catalog-tree") == 0)
            return CatalogTree(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
        if (argc == 4 && std::strcmp(argv[1], "rating") == 0)
            return Rating(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        return 1;
    }
    return 2;
}
