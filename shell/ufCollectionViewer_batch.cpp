// The viewer's commands that hand the marked images on: to the batch dialog, to the user's collection script,
// to a text file of their IPTC values, through a conversion to sRGB, to the host (new or existing collection,
// EXIF and histogram windows, print, mail, publish, the navigation commands) and to the burning dialog as a
// disc design. The batch dialog, the script and the burner get copies or file names; the originals stay as
// they are, except for the sRGB conversion, which rewrites the files it converts.
//
// The viewer's hand-on commands: Batch the Selected Images (copies of the marked objects, or of everything, in the
// batch dialog; sub-collections as gallery copies, a folder's images read from disk, "Up (..)" left out), Script
// Selected Images (copies of the online marked images as "Selected"; the text kept under
// "Scripting"/"CollectionScript", edited and run through SetCollectionScriptEditor and SetCollectionScriptRunner,
// which the program fills), the IPTC export (tags chosen through SetAskIPTCExportTags, hidden while none is
// installed; one comma text line per marked image, UTF-8 with CR LF, one atomic write), the sRGB conversion (an
// error ends the run with a message naming the file), the host's events (new or existing collection, EXIF,
// histogram, print, mail, publish, Back to Higher Level and to Parent), Refresh (the medium cache emptied) and
// Backup to CD or DVD (AddCollectionToDisc: disc folders from file-name-safe collection names, side files, a
// folder read for the design and emptied again; OnFilesBurned with the burn list)
#include "ufCollectionViewer.h"

#include "dialogBatchProcessor.h"
#include "dialogBurner.h"
#include "uShellLog.h"
#include "uViewerCommands.h"

#include "catalog/uCatalog.h"
#include "effects/uEffectProcessor.h"
#include "foundation/base/SysUtils.h"
#include "foundation/dialogs/omPublic_filedlg.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/gui/dialogProgress.h"
#include "foundation/gui/omPublic_dialogs.h"
#include "foundation/settings/omPublic.h"
#include "foundation/settings/omPublic_translate.h"
#include "foundation/system/VolumeInfo.h"
#include "foundation/system/omPublic_File.h"
#include "model/uWallSched_EffectObjects.h"
#include "model/uWallSched_Files.h"
#include "model/uWallSched_IPTC.h"
#include "model/uWallSched_Model.h"
#include "model/uWallSched_Moved.h"
#include "model/uWallSched_ScriptObjects.h"

#include <QApplication>
#include <QPointer>
#include <QScopeGuard>

#include <mutex>

namespace brs {

namespace {

QString Tr(const char* Text) { return TranslateText(QString::fromUtf8(Text)); }

const QString ScriptingSection = QStringLiteral("Scripting");
const QString CollectionScriptKey = QStringLiteral("CollectionScript");
const QString CollectionScriptSyntaxKey = QStringLiteral("CollectionScriptSyntax");
const QString IPTCExportSection = QStringLiteral("IPTCExport");
const QString LastSelectedKey = QStringLiteral("LastSelected");

// The collection script a user starts from: it names every image handed over.
const char* const DefaultCollectionScript[] = {
    "var",
    "  i: Integer;",
    "begin",
    "  for i := 0 to Selected.Count - 1 do",
    "  begin",
    "    Say (Selected.Items[i].FileName);",
    " end;",
    "end;",
};

// The program's units above the shell install these; each is read and replaced under the lock.
struct TBatchSeams {
    std::mutex Lock;
    TIPTCExportTagsAsker AskTags;
    TScriptTextEditor Editor;
    TCollectionScriptRunner Runner;
    TImagePropsDialogRun PropsDialog;
};
TBatchSeams& Seams()
{
    static TBatchSeams seams;
    return seams;
}
template <class T> T Installed(T TBatchSeams::*Slot)
{
    const std::lock_guard guard(Seams().Lock);
    return Seams().*Slot;
}
template <class T> T Exchange(T TBatchSeams::*Slot, T Value)
{
    const std::lock_guard guard(Seams().Lock);
    return std::exchange(Seams().*Slot, std::move(Value));
}

// Shows a progress dialog the first time an image is reached, and hides it when the scope ends.
class TProgressShown {
public:
    explicit TProgressShown(QWidget* Owner) : FDialog(NewForm<TdlgProgress>(Owner)) {}
    ~TProgressShown() { FDialog->hide(); }
    TdlgProgress* operator->() const { return FDialog.get(); }
    TdlgProgress* get() const { return FDialog.get(); }
    // The dialog on show with the text.
    void Step(const QString& Text)
    {
        if (!FDialog->isVisible()) FDialog->show();
        FDialog->SetProgressText(Text);
        QCoreApplication::processEvents();
    }
    TProgressShown(const TProgressShown&) = delete;
    TProgressShown& operator=(const TProgressShown&) = delete;

private:
    std::unique_ptr<TdlgProgress> FDialog;
};

// The marked images of the collection in its order.
QList<TImageItem*> MarkedImages(TImageCollection* Collection)
{
    QList<TImageItem*> marked;
    TImageItems* images = Collection->Items();
    for (int i = 0; i < images->Count(); ++i)
        if (images->Items(i)->Marked()) marked << images->Items(i);
    return marked;
}

// A copy of every marked image of Source appended to Target.
int CopyMarkedImages(TImageCollection* Source, TImageItems* Target)
{
    const QList<TImageItem*> marked = MarkedImages(Source);
    for (TImageItem* image : marked) Target->Add()->Assign(image);
    return marked.size();
}

// A folder collection's folder read into Collection, its sub-folders as the setting "RecursiveFolderLoad" says.
void ReadFolderInto(TImageCollection* Collection, const QString& Folder)
{
    Collection->ReadFromFolder(Folder, RecursiveFolderLoad, false, -1, -1, 0, false);
}

// One line of the IPTC export: the fields as comma text, line feeds and carriage returns in a value made
// "#" and "*" so that each image stays on one line.
QString IPTCExportLine(const QString& FileName, const QStringList& Values)
{
    QStringList fields{FileName};
    for (QString value : Values) fields << value.replace(QLatin1Char('\n'), QLatin1Char('#')).replace(QLatin1Char('\r'), QLatin1Char('*'));
    return ToCommaText(fields);
}

// The values of the tags in the file's IPTC record, each empty when the file lacks it.
QStringList IPTCValues(const QString& FileName, const QStringList& Tags)
{
    TOwnedPtr<TIPTCTags> read(NewObject<TIPTCTags>());
    read->ReadFromFile(FileName, false);
    QStringList values;
    for (const QString& tag : Tags) {
        const TIPTCTag* found = read->FindTag(tag);
        values << (found ? found->IPTCTagValue : QString());
    }
    return values;
}

}  // namespace

TIPTCExportTagsAsker SetAskIPTCExportTags(TIPTCExportTagsAsker Asker)
{
    return Exchange(&TBatchSeams::AskTags, std::move(Asker));
}

bool HasIPTCExportTagsAsker() { return bool(Installed(&TBatchSeams::AskTags)); }

TScriptTextEditor SetCollectionScriptEditor(TScriptTextEditor Editor)
{
    return Exchange(&TBatchSeams::Editor, std::move(Editor));
}

TImagePropsDialogRun SetImagePropsDialog(TImagePropsDialogRun Run)
{
    return Exchange(&TBatchSeams::PropsDialog, std::move(Run));
}

TImagePropsDialogRun ImagePropsDialog() { return Installed(&TBatchSeams::PropsDialog); }

TCollectionScriptRunner SetCollectionScriptRunner(TCollectionScriptRunner Runner)
{
    return Exchange(&TBatchSeams::Runner, std::move(Runner));
}

void TfraCollectionViewer::CreateBatchCommands()
{
    const std::pair<const char*, void (TfraCollectionViewer::*)()> commands[] = {
        {"actBatchSelected", &TfraCollectionViewer::actBatchSelectedExecute},
        {"actScriptSelected", &TfraCollectionViewer::actScriptSelectedExecute},
        {"actExportIPTC", &TfraCollectionViewer::actExportIPTCExecute},
        {"actConvertTosRGB", &TfraCollectionViewer::actConvertTosRGBExecute},
        {"actCreateCollectionFromSelected", &TfraCollectionViewer::actCreateCollectionFromSelectedExecute},
        {"actAddSelectedToCollection", &TfraCollectionViewer::actAddSelectedToCollectionExecute},
        {"actShowExif", &TfraCollectionViewer::actShowExifExecute},
        {"actShowHistogram", &TfraCollectionViewer::actShowHistogramExecute},
        {"actBackToGallery", &TfraCollectionViewer::actBackToGalleryExecute},
        {"actBackToParent", &TfraCollectionViewer::actBackToParentExecute},
        {"actRefresh", &TfraCollectionViewer::actRefreshExecute},
        {"actPrintSelected", &TfraCollectionViewer::actPrintSelectedExecute},
        {"actMailSelected", &TfraCollectionViewer::actMailSelectedExecute},
        {"actPublishSelected", &TfraCollectionViewer::actPublishSelectedExecute},
        {"actCatalogSelected", &TfraCollectionViewer::actCatalogSelectedExecute},
        {"actBurnToCD", nullptr},
    };
    for (const auto& [name, method] : commands) {
        if (method)
            SetHandler(QString::fromLatin1(name), [this, method = method] { (this->*method)(); });
        else
            SetHandler(QString::fromLatin1(name), [this] { BackupToDisc(); });
    }
}

// ---- Batch ----------------------------------------------------------------------------------------------------

void TfraCollectionViewer::actCatalogSelectedExecute()
{
    if (!FCatalog || !CurrentCollection || CurrentCollection->Items()->CountMarked() == 0) return;
    const TReadersStopped stopped(this);
    if (OnOpenCatalogTree) OnOpenCatalogTree(this);
}

void TfraCollectionViewer::actBatchSelectedExecute()
{
    TImageCollection* c = CurrentCollection;
    if (!c) return;
    try {
        std::unique_ptr<TdlgBatchProcessor> dialog(NewForm<TdlgBatchProcessor>(this));
        dialog->SetModel(FModel);
        dialog->SetCatalog(FCatalog);
        TImageCollection* target = dialog->GetCollection();
        const bool anyMarked = c->Items()->CountMarked() > 0 || c->SubFolders()->CountMarked() > 0;
        TImageItems* images = c->Items();
        for (int i = 0; i < images->Count(); ++i)
            if (!anyMarked || images->Items(i)->Marked()) target->Items()->Add()->Assign(images->Items(i));
        TImageCollections* subs = c->SubFolders();
        for (int i = 0; i < subs->Count(); ++i)
            if (!anyMarked || subs->Items(i)->Marked()) AddSubCollectionToBatch(target, subs->Items(i));
        dialog->SetModel(FModel);
        if (ExecBatchProcessor)
            ExecBatchProcessor(dialog.get());
        else
            dialog->exec();
    } catch (const Exception& e) {
        Inform(e.Message());
    }
    Refresh();
}

void TfraCollectionViewer::AddSubCollectionToBatch(TImageCollection* Target, TImageCollection* Source)
{
    if (!Target || !Source || Source->UpToParentEntry) return;
    TImageCollection* copy = Target->SubFolders()->Add();
    copy->Assign(Source);
    copy->SetFromExplorer(false);
    copy->SetFromCatalog(false);
    if (Source->FromExplorer()) ReadFolderInto(copy, Source->CollectionSource);
}

// ---- Script ---------------------------------------------------------------------------------------------------

void TfraCollectionViewer::actScriptSelectedExecute()
{
    TImageCollection* c = CurrentCollection;
    if (!c) return;
    // The script works on copies of the images it can reach. What their files are before the run tells the
    // records afterwards what became of files the script renamed or moved.
    TOwnedPtr<TImageItems> selected(NewObject<TImageItems>(QStringLiteral("Selected"), nullptr));
    struct THanded {
        TObjectHandle Original, Copy;
        TFileTrail Trail;
    };
    std::vector<THanded> handed;
    for (TImageItem* image : MarkedImages(c))
        if (image->MediumLoaded()) {
            TImageItem* copy = static_cast<TImageItem*>(selected->Add());
            copy->Assign(image);
            handed.push_back({HandleOf(image), HandleOf(copy), TrailOf(image->FileName)});
        }
    if (selected->Count() == 0) {
        Inform(Tr("No images selected."));
        return;
    }
    QStringList defaults;
    for (const char* line : DefaultCollectionScript) defaults << QString::fromLatin1(line);
    TStringList text;
    text.SetText(ReadFromRegistry(ScriptingSection, CollectionScriptKey, defaults.join(QStringLiteral("\r\n"))).ToString());
    QStringList lines = text.List();
    TScriptSyntax syntax =
        ReadFromRegistry(ScriptingSection, CollectionScriptSyntaxKey, QStringLiteral("Pascal")).ToString() == QLatin1String("Basic")
            ? TScriptSyntax::Basic
            : TScriptSyntax::Pascal;
    // The window the command came from takes the keys again once the editor, the run and its messages are
    // gone, with the focus where it was: a window manager gives the activation to a window of its choice
    // when a window it saw without an owner closes.
    const QPointer<QWidget> home = window();
    const QPointer<QWidget> focus = QApplication::focusWidget();
    const auto comeBack = qScopeGuard([&] {
        if (!home || !home->isVisible() || QApplication::activeModalWidget()) return;
        ForceForegroundWindow(home);
        if (focus && focus->window() == home) focus->setFocus(Qt::OtherFocusReason);
    });
    const TScriptTextEditor editor = Installed(&TBatchSeams::Editor);
    if (!editor || !editor(Tr("Script selected items..."), lines, syntax)) return;
    text.SetList(lines);
    WriteToRegistry(ScriptingSection, CollectionScriptKey, text.Text());
    WriteToRegistry(ScriptingSection, CollectionScriptSyntaxKey,
                    syntax == TScriptSyntax::Basic ? QStringLiteral("Basic") : QStringLiteral("Pascal"));

    TOwnedPtr<TCustomScriptObjects> objects(NewObject<TCustomScriptObjects>());
    objects->AddCustom(QStringLiteral("Selected"), selected.get());
    const TObjectHandle collection = HandleOf(c);
    // Also after an error: the files the script renamed before it are renamed.
    const auto follow = [&] {
        auto* shown = static_cast<TImageCollection*>(ResolveHandle(collection));
        if (!shown) return;
        const TReadersStopped stopped(this);   // records may go
        QHash<const TImageItem*, TFileTrail> known;
        for (const THanded& h : handed) {
            const auto* original = static_cast<TImageItem*>(ResolveHandle(h.Original));
            const auto* copy = static_cast<TImageItem*>(ResolveHandle(h.Copy));
            if (!original) continue;
            TFileTrail trail = h.Trail;
            if (copy) trail.NewName = copy->FileName;
            known.insert(original, trail);
        }
        // The marks of the records that stay stay with them through the list's refill.
        QList<TObjectHandle> marked;
        for (TImageItem* image : MarkedImages(shown)) marked << HandleOf(image);
        if (FollowMovedFiles(*shown, known) == 0) return;
        SetModelModified();
        if (shown != CurrentCollection) return;
        RefreshList(true, false);
        for (const TObjectHandle& h : marked)
            if (auto* image = static_cast<TImageItem*>(ResolveHandle(h))) image->SetMarked(true);
        SyncSelection();
    };
    try {
        const TCollectionScriptRunner runner = Installed(&TBatchSeams::Runner);
        if (!runner) throw Exception(Tr("Scripts cannot be run in this program."));
        runner(lines, syntax, objects.get());
    } catch (const Exception& e) {
        follow();
        MessageDlg(e.Message(), mtError, {mbOK});
        return;
    }
    follow();
    Inform(Tr("Script finished."));
}

// ---- IPTC export ------------------------------------------------------------------------------------------------

void TfraCollectionViewer::actExportIPTCExecute()
{
    TImageCollection* c = CurrentCollection;
    const TIPTCExportTagsAsker ask = Installed(&TBatchSeams::AskTags);
    if (!c || !ask) return;
    const QStringList preselected =
        FromCommaText(ReadFromRegistry(IPTCExportSection, LastSelectedKey, QString()).ToString());
    QStringList tags;
    if (!ask(preselected, tags)) return;
    if (tags.isEmpty()) {
        Beep();
        return;
    }
    TOwnedPtr<TSaveDialog> save(NewObject<TSaveDialog>(nullptr));
    save->DefaultExt = QStringLiteral("txt");
    save->Filter = QStringLiteral("All Text Files|*.txt|All Files|*.*");
    if (!save->Execute()) {
        Beep();
        return;
    }
    const QString fileName = save->FileName;
    if (Ask(Format(Tr("Are you sure you want to export the selected %s tags to file %s?"),
                   {QString::number(tags.size()), fileName})) != mrYes)
        return;
    WriteToRegistry(IPTCExportSection, LastSelectedKey, ToCommaText(tags));

    QStringList lines{ToCommaText(QStringList{QStringLiteral("FileName")} + tags)};
    bool cancelled = false;
    try {
        {
            TProgressShown progress(this);
            for (TImageItem* image : MarkedImages(c)) {
                progress.Step(image->FileName);
                lines << IPTCExportLine(image->FileName, IPTCValues(image->FileName, tags));
                if (ProgressStepped) ProgressStepped(progress.get());
                if ((cancelled = progress->Cancel())) break;
            }
        }
        // Text for other programs: UTF-8, each line ended by CR LF, written whole or not at all.
        WriteFileAtomically(fileName, [&](QIODevice& File) {
            for (const QString& line : lines) File.write((line + QStringLiteral("\r\n")).toUtf8());
        });
    } catch (const Exception& e) {
        Inform(e.Message());
        return;
    }
    if (!cancelled) Inform(Format(Tr("The selected IPTC labels were exported to %s"), {fileName}));
}

// ---- sRGB -------------------------------------------------------------------------------------------------------

void TfraCollectionViewer::actConvertTosRGBExecute()
{
    TImageCollection* c = CurrentCollection;
    if (!c) return;
    if (AskOnce(QStringLiteral("ConvertSRGB"), Tr("Are you sure you want to convert all selected images to sRGB?"),
                {mbYes, mbNo}, mrYes) == mrNo)
        return;
    TEffectObject* effect = AllEffects() ? AllEffects()->FindEffect(efICSColors) : nullptr;
    if (!effect) return;
    TICSSettings* settings = effect->ICSSettings();
    settings->SourceICSFile = sRGBICMFile;
    settings->TargetICSFile = sRGBICMFile;
    settings->WBCompensation = true;

    TEffectProcessor processor(FModel, false);
    bool cancelled = false;
    QString failure;
    {
        TProgressShown progress(this);
        TReadersStopped stopped(this);
        for (TImageItem* image : MarkedImages(c)) {
            if (!image->MediumLoaded()) continue;
            progress.Step(image->FileName);
            try {
                struct TUnloaded {
                    TImageItem* Image;
                    ~TUnloaded() { Image->Unload(); }
                } unloaded{image};
                image->Load(0, 0);
                // A file that cannot be read loads as a placeholder picture: it is not converted.
                if (image->IsLoadPlaceholder())
                    throw Exception(image->LoadMessage().isEmpty() ? Tr("The file could not be read.") : image->LoadMessage());
                settings->AutoInputProfile = true;
                QString source, target;
                processor.EffectICSColors(image, settings, source, target, false);
                // An image whose pixels were sRGB already is left as it was.
                if (source != target &&
                    !image->Save(Options()->JPGSaveQuality, 0, target, true, true, true, tcLZW))
                    throw Exception(Tr("The image could not be saved."));
            } catch (const Exception& e) {
                failure = Format(Tr("%s could not be converted to sRGB: %s"), {image->FileName, e.Message()});
                break;
            }
            RefreshItem(image);
            if (OnItemUpdated) OnItemUpdated(image);
            if (ProgressStepped) ProgressStepped(progress.get());
            if ((cancelled = progress->Cancel())) break;
        }
    }
    if (!failure.isEmpty())
        Inform(failure);
    else
        Inform(cancelled ? Tr("Canceled") : Tr("Finished"));
}

// ---- Hand-off to the host -----------------------------------------------------------------------------------------

void TfraCollectionViewer::actCreateCollectionFromSelectedExecute()
{
    if (!CurrentCollection) return;
    TOwnedPtr<TImageCollection> temporary(NewObject<TImageCollection>(nullptr));
    if (CopyMarkedImages(CurrentCollection, temporary->Items()) > 0 && OnCreateCollection)
        OnCreateCollection(temporary.get());
}

void TfraCollectionViewer::actAddSelectedToCollectionExecute()
{
    if (!CurrentCollection || !OnCommand) return;
    TOwnedPtr<TImageCollection> temporary(NewObject<TImageCollection>(nullptr));
    if (CopyMarkedImages(CurrentCollection, temporary->Items()) > 0)
        OnCommand(temporary.get(), QStringLiteral("col.AddToCollection"));
}

void TfraCollectionViewer::actShowExifExecute()
{
    if (OnCommand) OnCommand(CurrentCollection, QStringLiteral("col.Exif"));
}

void TfraCollectionViewer::actShowHistogramExecute()
{
    if (OnCommand) OnCommand(CurrentCollection, QStringLiteral("col.Histogram"));
}

void TfraCollectionViewer::actBackToGalleryExecute()
{
    TImageCollection* c = CurrentCollection;
    if (!c) return;
    if (c->ParentCollection()) {
        actBackToParentExecute();
        return;
    }
    if (!OnCommand) return;
    if (c->FromCatalog())
        OnCommand(c, QStringLiteral("col.ToCatalog"));
    else if (c->FromGallery())
        OnCommand(c, QStringLiteral("col.ToGallery"));
    else
        OnCommand(c, QStringLiteral("col.ToExplorer"));
}

void TfraCollectionViewer::actBackToParentExecute()
{
    TImageCollection* parent = CurrentCollection ? CurrentCollection->ParentCollection() : nullptr;
    if (parent && OnOpenCollectionRequest) OnOpenCollectionRequest(parent);
}

void TfraCollectionViewer::actRefreshExecute()
{
    ClearMediaCache();
    Refresh();
}

void TfraCollectionViewer::actPrintSelectedExecute()
{
    if (CurrentCollection && OnPrintImages) OnPrintImages(TQtObjectRef::Of(this), CurrentCollection);
}

void TfraCollectionViewer::actMailSelectedExecute()
{
    if (CurrentCollection && OnMailImages) OnMailImages(TQtObjectRef::Of(this), CurrentCollection);
}

void TfraCollectionViewer::actPublishSelectedExecute()
{
    if (!CurrentCollection) return;
    TOwnedPtr<TImageCollection> temporary(NewObject<TImageCollection>(nullptr));
    temporary->BaseAssign(CurrentCollection, false);
    if (temporary->CollectionName.isEmpty()) temporary->CollectionName = Tr("Selected images");
    if (CopyMarkedImages(CurrentCollection, temporary->Items()) == 0) {
        Inform(Tr("No images selected to publish."));
        return;
    }
    if (OnPublishImages) OnPublishImages(temporary.get(), temporary->Items());
}

// ---- Backup to disc -------------------------------------------------------------------------------------------

void TfraCollectionViewer::AddCollectionToDisc(TdlgBurner* Burner, TImageCollection* Collection, bool MarkedOnly,
                                               const QString& Folder)
{
    if (!Burner || !Collection) return;
    TImageCollections* subs = Collection->SubFolders();
    for (int i = 0; i < subs->Count(); ++i) {
        TImageCollection* sub = subs->Items(i);
        if (sub->UpToParentEntry || (MarkedOnly && !sub->Marked())) continue;
        const QString name = BuildValidFileName(sub->CollectionName);
        const QString folder = Folder.isEmpty() ? name : Folder + QLatin1Char('\\') + name;
        if (!sub->FromExplorer()) {
            AddCollectionToDisc(Burner, sub, false, folder);
            continue;
        }
        // A folder's content is read for the design only.
        struct TEmptied {
            TImageCollection* Collection;
            ~TEmptied() { Collection->Clear(); }
        } emptied{sub};
        ReadFolderInto(sub, sub->CollectionSource);
        AddCollectionToDisc(Burner, sub, false, folder);
    }
    TImageItems* images = Collection->Items();
    for (int i = 0; i < images->Count(); ++i) {
        TImageItem* image = images->Items(i);
        if (MarkedOnly && !image->Marked()) continue;
        Burner->AddFile(Folder, image->FileName, image->GUID());
        for (const QString& side : TImageItem::SideFilesOf(image->FileName)) Burner->AddFile(Folder, side, QString());
    }
}

void TfraCollectionViewer::BackupToDisc(TImageCollection* Collection)
{
    TImageCollection* c = Collection ? Collection : CurrentCollection;
    if (!c) return;
    QString folder = BuildValidFileName(c->CollectionName);
    if (!IsValidFileName(folder)) folder.clear();
    try {
        TReadersStopped stopped(this);
        std::unique_ptr<TdlgProgress> progress(NewForm<TdlgProgress>(this));
        if (FCatalog && c->FromGallery() && !c->SearchCollection) {
            progress->SetProgressText(Tr("Reading full collection from catalog..."));
            progress->show();
            QCoreApplication::processEvents();
            TImageCollections* subs = c->SubFolders();
            for (int i = 0; i < subs->Count(); ++i) {
                subs->Items(i)->Clear();
                FCatalog->ReadCollectionFromDatabase(subs->Items(i), true, phtNone);
            }
            progress->hide();
        }
        bool selectedOnly = false;
        if (c->Items()->CountMarked() > 0 || c->SubFolders()->CountMarked() > 0) {
            const TModalResult answer =
                Ask(Tr("There are multiple images and/or folders selected. Backup only the selected items?"),
                    {mbYes, mbNo, mbCancel}, mtConfirmation);
            if (answer != mrYes && answer != mrNo) return;
            selectedOnly = answer == mrYes;
        }
        std::unique_ptr<TdlgBurner> burner(NewForm<TdlgBurner>(nullptr));
        {
            // The hourglass while the design is filled; the dialog shows the normal cursor.
            const THourglassScope busy;
            burner->SetVolumeName(burner->NewVolumeName());
            burner->ClearDesign();
            AddCollectionToDisc(burner.get(), c, selectedOnly, folder);
        }
        const int result = ExecBurner ? ExecBurner(burner.get()) : burner->exec();
        if (result == QDialog::Accepted && OnFilesBurned) OnFilesBurned(burner->BurnFiles());
    } catch (const Exception& e) {
        Inform(e.Message());
    }
}

}  // namespace brs
