// Copy, cut and paste of images and sub-collections through the text form of a small image model.
#include "uCollectionClipboard.h"

#include "uShellLog.h"

#include "catalog/uCatalog.h"
#include "foundation/base/SysUtils.h"
#include "foundation/settings/omPublic_translate.h"
#include "foundation/system/omPublic_File.h"
#include "foundation/system/omPublic_Shell.h"
#include "foundation/system/uFileOperation.h"
#include "model/uWallSched_Files.h"
#include "model/uWallSched_Model.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <exception>
#include <vector>

namespace brs {

namespace {

QString Tr(const char* Text) { return TranslateText(QString::fromUtf8(Text)); }

// Sub-collections nested deeper than this are not pasted (a text may nest as deep as its reader allows).
constexpr int MaxPasteDepth = 64;
// The numbers a taken name may get, as UniqueFileName gives them.
constexpr int MaxNameNumber = 9999;

// The text of this program's last cut that has not been pasted yet (GUI thread only).
QString& LastCut()
{
    static QString text;
    return text;
}

// No write bit for anyone: the file is read-only (also for a user, such as root, who could write it anyway).
bool ReadOnlyFile(const QString& FileName)
{
    const QFile::Permissions p = QFileInfo(FileName).permissions();
    return !(p & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
}

// Whether Folder is Root or lies below it (both resolved; a folder that does not exist lies nowhere).
bool FolderWithin(const QString& Folder, const QString& Root)
{
    const QString folder = QFileInfo(Folder).canonicalFilePath();
    const QString root = QFileInfo(Root).canonicalFilePath();
    if (folder.isEmpty() || root.isEmpty()) return false;
    return folder == root || folder.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

bool NameTaken(const QString& Path) { return QFileInfo::exists(Path) || QFileInfo(Path).isSymLink(); }

// The objects a paste of the collection steps over: its images and sub-collections, all the way down.
int CountSteps(TImageCollection* Collection, int Depth)
{
    if (Depth >= MaxPasteDepth) return 0;
    int steps = Collection->Images();
    for (int i = 0; i < Collection->SubFolders()->Count(); ++i)
        steps += 1 + CountSteps(Collection->SubFolders()->Items(i), Depth + 1);
    return steps;
}

// The model a paste reads the clipboard text into. It is made for that one read and freed with the paste, and a
// text that does not read is reported with nothing pasted, so it is read straight: not first into a scratch
// model, as a document is that must stay as it was when its file does not fit.
class TPastedModel : public TImageModel {
public:
    using TImageModel::TImageModel;

protected:
    TOMModel* CreateScratchModel() const override { return nullptr; }
};

}  // namespace

QString PastedName(const QString& Name)
{
    QString last = QDir::cleanPath(QString(Name).replace(QLatin1Char('\\'), QLatin1Char('/')));
    last = last.mid(last.lastIndexOf(QLatin1Char('/')) + 1);
    if (last.isEmpty()) return last;
    return IsValidFileName(last) ? last : BuildValidFileName(last);
}

// ---- Copy ------------------------------------------------------------------------------------------------------

QString CopySelection(TImageCollection* Collection, const QString& Mode)
{
    TOwnedPtr<TImageModel> model(NewObject<TImageModel>(nullptr));
    model->Description = QLatin1String(CopyPasteModelDescription);
    TImageCollection* copied = model->Galleries()->Items(0)->Collections()->Add();
    // A GUID of its own: the text of one cut is never the text of another.
    copied->SetGUID(NewGUID());
    copied->CollectionName = Mode;
    copied->SetFromExplorer(Collection && Collection->FromExplorer());
    if (Collection) {
        TImageCollections* subs = Collection->SubFolders();
        for (int i = 0; i < subs->Count(); ++i) {
            TImageCollection* sub = subs->Items(i);
            if (!sub->Marked()) continue;
            auto* copy = static_cast<TImageCollection*>(sub->CopyTo(copied->SubFolders(), true));
            copy->Remark = sub->GUID();
        }
        TImageItems* images = Collection->Items();
        for (int i = 0; i < images->Count(); ++i) {
            TImageItem* image = images->Items(i);
            if (!image->Marked()) continue;
            auto* copy = static_cast<TImageItem*>(image->CopyTo(copied->Items(), true));
            copy->Remark = Collection->GUID();
        }
    }
    const QString text = model->AsString();
    LastCut() = Mode == QLatin1String(CutMode) ? text : QString();
    return text;
}

bool IsOwnCut(const QString& Text) { return !LastCut().isEmpty() && Text == LastCut(); }

void ForgetOwnCut() { LastCut().clear(); }

// ---- The host's defaults ------------------------------------------------------------------------------------

TImageItem* TPasteHost::FindOrAddImage(TImageCollection* Collection, const QString& FileName, TMediumType MediumType,
                                       const QString& MediumName, int32_t MediumSerial)
{
    if (!Collection) return nullptr;
    if (TImageItem* found = Collection->FindFileName(FileName, MediumType, MediumName, MediumSerial, true, false))
        return found;
    TImageItem* image = Collection->Items()->Add();
    image->FileName = FileName;
    image->SetMediumType(MediumType);
    image->SetMediumName(MediumName);
    image->SetMediumSerial(MediumSerial);
    image->SetGUID(NewGUID());
    return image;
}

// ---- Paste -----------------------------------------------------------------------------------------------------

bool TCollectionPaste::PasteText(const QString& Text, TImageCollection* Target)
{
    if (!Target || !IsImageModelText(Text)) return false;
    if (Text.size() > MaxTextSize)
        throw EReadError(Format(Tr("The clipboard text (%d characters) is larger than a paste reads (%d)."),
                                {int(std::min<qsizetype>(Text.size(), INT_MAX)), int(std::min<qsizetype>(MaxTextSize, INT_MAX))}));
    TOwnedPtr<TImageModel> model(NewObject<TPastedModel>(nullptr));
    model->Description = QLatin1String(CopyPasteModelDescription);
    model->MaxStreamSize = MaxTextSize;
    model->FromString(Text);
    TImageGalleries* galleries = model->Galleries();
    if (galleries->Count() == 0 || galleries->Items(0)->Collections()->Count() == 0) return false;
    TImageCollection* copied = galleries->Items(0)->Collections()->Items(0);
    const bool ownCut = copied->CollectionName == QLatin1String(CutMode) && IsOwnCut(Text);
    FMode = QLatin1String(ownCut ? CutMode : CopyMode);
    if (ownCut) ForgetOwnCut();
    Failures.clear();
    FCancelled = false;
    FDone = 0;
    FTotal = CountSteps(copied, 0);
    FDepth = 0;
    PasteCollection(FMode, copied, Target);
    FHost.SetModified();
    return true;
}

bool TCollectionPaste::NextStep(const QString& Name)
{
    if (FCancelled) return false;
    if (!FHost.Progress(FDone, FTotal, Name)) FCancelled = true;
    ++FDone;
    return !FCancelled;
}

void TCollectionPaste::Fail(const QString& Name, const QString& Why)
{
    Failures << (Why.isEmpty() ? Name : Name + QLatin1String(": ") + Why);
    qCInfo(lcShell) << "not pasted:" << Name << Why;
}

bool TCollectionPaste::PasteCollection(const QString& Mode, TImageCollection* Copied, TImageCollection* Target)
{
    if (!Copied || !Target) return true;
    if (FDepth >= MaxPasteDepth) {
        Fail(Copied->CollectionName, Tr("nested too deeply"));
        return true;
    }
    ++FDepth;
    // Catalogue collections take images only.
    if (!Target->FromCatalog()) {
        TImageCollections* subs = Copied->SubFolders();
        for (int i = 0; i < subs->Count(); ++i) {
            TImageCollection* sub = subs->Items(i);
            if (sub->UpToParentEntry) continue;
            if (!NextStep(sub->CollectionName)) break;
            PasteSubCollection(Mode, Copied, sub, Target);
        }
    }
    TImageItems* images = Copied->Items();
    // Copies into a folder overlap each other and the records; everything else goes one image at a time.
    if (Mode != QLatin1String(CutMode) && Target->FromExplorer() && CopyThreads > 0) {
        PasteCopiedImages(images, Target);
        --FDepth;
        return true;
    }
    for (int i = 0; i < images->Count(); ++i) {
        TImageItem* image = images->Items(i);
        if (!NextStep(image->FileName)) break;
        if (Mode == QLatin1String(CutMode))
            PasteMovedImage(image, Copied, Target);
        else
            PasteImage(image, Target, true);
    }
    --FDepth;
    return true;
}

void TCollectionPaste::PasteSubCollection(const QString& Mode, TImageCollection* Copied, TImageCollection* Sub,
                                          TImageCollection* Target)
{
    if (Copied->FromExplorer() && Target->FromExplorer()) {
        PasteFolder(Mode, Sub, Target);
        return;
    }
    if (Copied->FromExplorer()) {
        if (!FHost.AllowSource(Sub->CollectionSource)) return Fail(Sub->CollectionSource, Tr("not allowed"));
        if (!QFileInfo(Sub->CollectionSource).isDir())
            return Fail(Sub->CollectionSource, Tr("the folder does not exist"));
    }
    QString folder;
    if (!Copied->FromExplorer() && Target->FromExplorer()) {
        QString name = PastedName(Sub->CollectionName);
        if (name.isEmpty()) name = Tr("sub folder");
        try {
            folder = FreeFolderName(Target->CollectionSource, name);
        } catch (const Exception& e) {
            return Fail(name, e.Message());
        }
        if (!QDir().mkpath(folder)) return Fail(folder, Tr("the folder could not be created"));
    }

    TImageCollection* pasted = Target->SubFolders()->Add();
    pasted->BaseAssign(Sub, false);
    pasted->SetGUID(NewGUID());
    pasted->UpToParentEntry = false;
    FHost.NewSubCollection(Target, pasted);
    if (Copied->FromExplorer()) {
        try {
            pasted->ReadFromFolder(Sub->CollectionSource, true, false, -1, -1, 0, false);
        } catch (const Exception& e) {
            Fail(Sub->CollectionSource, e.Message());
        }
        return;
    }
    pasted->SetFromExplorer(Target->FromExplorer());
    if (pasted->FromExplorer()) {
        pasted->CollectionSource = folder;
        pasted->CollectionName = QFileInfo(folder).fileName();
    }
    PasteCollection(Mode, Sub, pasted);
    if (Mode == QLatin1String(CutMode)) ReportCollectionMoved(pasted);
    // A folder collection is read from disk again when it is shown.
    if (pasted->FromExplorer()) Free(pasted);
}

void TCollectionPaste::PasteFolder(const QString& Mode, TImageCollection* Sub, TImageCollection* Target)
{
    const QString source = QDir::cleanPath(Sub->CollectionSource);
    if (!FHost.AllowSource(source)) return Fail(source, Tr("not allowed"));
    if (!QFileInfo(source).isDir()) return Fail(source, Tr("the folder does not exist"));
    if (FolderWithin(Target->CollectionSource, source))
        return Fail(source, Tr("a folder cannot be pasted into itself"));
    const QString name = PastedName(QFileInfo(source).fileName());
    if (name.isEmpty()) return Fail(source, Tr("the folder has no name"));
    QString target;
    try {
        target = FreeFolderName(Target->CollectionSource, name);
    } catch (const Exception& e) {
        return Fail(source, e.Message());
    }
    const int operation = Mode == QLatin1String(CutMode) ? FO_MOVE : FO_COPY;
    if (!ShellFileOperation(source, target, operation, FOF_SILENTSET))
        Fail(source, operation == FO_MOVE ? Tr("the folder could not be moved") : Tr("the folder could not be copied"));
}

TImageItem* TCollectionPaste::AddRecord(TImageItem* Image, TImageCollection* Target, const QString& FileName)
{
    TImageItem* image =
        FHost.FindOrAddImage(Target, FileName, Image->MediumType(), Image->MediumName(), Image->MediumSerial());
    if (!image) return nullptr;
    const QString sourceName = QFileInfo(Image->FileName).fileName();
    image->Assign(Image);
    image->SetGUID(NewGUID());
    if (FileName != Image->FileName) {
        // A caption that was the file name follows the new name.
        if (image->GetImageName().compare(sourceName, Qt::CaseInsensitive) == 0)
            image->SetImageName(QFileInfo(FileName).fileName());
        image->FileName = FileName;
    }
    return image;
}

QString TCollectionPaste::TargetFileOf(TImageItem* Image, TImageCollection* Target, QString& Why)
{
    const QString source = Image->FileName;
    if (!FHost.AllowSource(source)) {
        Why = Tr("not allowed");
        return QString();
    }
    if (!QFileInfo(source).isFile()) {
        Why = Tr("the file does not exist");
        return QString();
    }
    const QString name = PastedName(QFileInfo(source).fileName());
    if (name.isEmpty()) {
        Why = Tr("the file has no name");
        return QString();
    }
    // The folder is made (when missing) once, before its first listing.
    if (!FListing.Listed(Target->CollectionSource) && !QDir().mkpath(Target->CollectionSource)) {
        Why = Tr("the folder could not be created");
        return QString();
    }
    try {
        return FreeFileName(Target->CollectionSource, name);
    } catch (const Exception& e) {
        Why = e.Message();
        return QString();
    }
}

TImageItem* TCollectionPaste::PasteImage(TImageItem* Image, TImageCollection* Target, bool CopyFile)
{
    if (!Target->FromExplorer()) {
        TImageItem* image = AddRecord(Image, Target, Image->FileName);
        if (!image) Fail(Image->FileName, Tr("not taken by the collection"));
        return image;
    }
    QString why;
    QString target = TargetFileOf(Image, Target, why);
    if (target.isEmpty()) {
        Fail(Image->FileName, why);
        return nullptr;
    }
    if (CopyFile && !Transfer(Image, target, false)) {
        Fail(Image->FileName, Tr("the file could not be copied"));
        return nullptr;
    }
    return CopyFile ? RecordCopy(Image, Target, target) : AddRecord(Image, Target, target);
}

TImageItem* TCollectionPaste::RecordCopy(TImageItem* Image, TImageCollection* Target, const QString& FileName)
{
    TImageItem* image = AddRecord(Image, Target, FileName);
    if (!image) return nullptr;
    if (TCatalog* catalog = FHost.Catalog()) {
        try {
            catalog->CopyImageLabels(Image, image);
        } catch (const Exception& e) {
            qCWarning(lcShell) << "labels not given to" << FileName << ":" << e.Message();
        }
    }
    return image;
}

// One image of a pipelined copy: its free name chosen and its copy started (or the reason it cannot go), its
// record made once the copy is in.
struct TCollectionPaste::TPlannedCopy {
    TImageItem* Image = nullptr;
    QString Why;  // not empty: the image fails with this reason, nothing started
    bool Started = false;
    TTransferJob Job;
};

void TCollectionPaste::PasteCopiedImages(TImageItems* Images, TImageCollection* Target)
{
    // The copies run ahead of the records by at most this many images, so that the progress shown and a Cancel
    // stay near the copies that are done.
    constexpr int Window = 16;
    std::vector<TPlannedCopy> ahead(Window);
    TTransferQueue queue(CopyThreads);
    const int count = Images->Count();
    int planned = 0;   // images whose copy was started or whose failure is known
    int recorded = 0;  // images whose outcome was taken in
    bool stopped = false;
    // An error raised while an image is planned ends the paste as it would have ended there: the images before
    // it are recorded first.
    std::exception_ptr raised;
    try {
        while (recorded < count) {
            while (!stopped && planned < count && planned - recorded < Window) {
                try {
                    TImageItem* image = Images->Items(planned);
                    if (!NextStep(image->FileName)) {
                        stopped = true;
                        break;
                    }
                    TPlannedCopy& slot = ahead[planned % Window];
                    slot = TPlannedCopy();
                    slot.Image = image;
                    const QString target = TargetFileOf(image, Target, slot.Why);
                    if (!target.isEmpty()) {
                        if (!image->MediumLoaded()) {
                            slot.Why = Tr("the file could not be copied");
                        } else {
                            slot.Job = FListing.Prepare(image->FileName, target, false);
                            FListing.Reserve(slot.Job);
                            slot.Started = true;
                            queue.Start(&slot.Job);
                        }
                    }
                    ++planned;
                } catch (...) {
                    raised = std::current_exception();
                    stopped = true;
                }
            }
            if (recorded == planned) break;
            TPlannedCopy& slot = ahead[recorded % Window];
            ++recorded;
            if (!slot.Started) {
                Fail(slot.Image->FileName, slot.Why);
                continue;
            }
            queue.Wait(&slot.Job);
            slot.Started = false;
            FListing.Settle(slot.Job);
            QString target = slot.Job.Target;
            // A name taken since the folder was listed: the next free one, as a single copy goes.
            if (slot.Job.Error == EEXIST) {
                if (!Transfer(slot.Image, target, false)) {
                    Fail(slot.Image->FileName, Tr("the file could not be copied"));
                    continue;
                }
            } else if (slot.Job.Error) {
                Fail(slot.Image->FileName, Tr("the file could not be copied"));
                continue;
            }
            RecordCopy(slot.Image, Target, target);
        }
    } catch (...) {
        // A record that could not be made ends the paste there: what was copied ahead of it goes again.
        for (TPlannedCopy& slot : ahead) {
            if (!slot.Started) continue;
            queue.Wait(&slot.Job);
            if (slot.Job.Error) continue;
            QFile::remove(slot.Job.Target);
            for (qsizetype i = 0; i < slot.Job.SideTargets.size(); ++i)
                if (slot.Job.SidesDone.value(i)) QFile::remove(slot.Job.SideTargets[i]);
        }
        throw;
    }
    if (raised) std::rethrow_exception(raised);
}

void TCollectionPaste::PasteMovedImage(TImageItem* Image, TImageCollection* Copied, TImageCollection* Target)
{
    bool keepSource = false;
    if (Copied->FromExplorer() && Target->FromExplorer()) {
        // The file moves first; its source record goes only when it has.
        QString why;
        QString target = TargetFileOf(Image, Target, why);
        if (target.isEmpty()) return Fail(Image->FileName, why);
        const TMediumKey oldKey = TMediumKey::Of(Image);
        keepSource = ReadOnlyFile(Image->FileName);
        const bool done = Transfer(Image, target, !keepSource);
        if (!done) {
            Fail(Image->FileName, keepSource ? Tr("the file could not be copied") : Tr("the file could not be moved"));
            return;
        }
        if (!keepSource)
            if (TCatalog* catalog = FHost.Catalog()) {
                try {
                    catalog->UpdateFileName(oldKey, target);
                } catch (const Exception& e) {
                    qCWarning(lcShell) << "catalogue name not moved to" << target << ":" << e.Message();
                }
            }
        AddRecord(Image, Target, target);
    } else if (Target->FromExplorer()) {
        // From a gallery into a folder: the file is copied there; the record leaves the gallery.
        if (!PasteImage(Image, Target, true)) return;
    } else if (!PasteImage(Image, Target, false)) {
        return;
    }
    if (!keepSource) RemoveSource(Image);
}

void TCollectionPaste::RemoveSource(TImageItem* Image)
{
    TImageModel* model = FHost.Model();
    if (!model || Image->Remark.isEmpty()) return;
    TImageCollection* from = model->FindCollection(Image->Remark);
    if (!from) return;
    auto* source = static_cast<TImageItem*>(from->Items()->FindByGUID(Image->GUID()));
    bool handled = false;
    FHost.DeleteImage(source ? source : Image, from, handled);
    if (!handled) {
        source = static_cast<TImageItem*>(from->Items()->FindByGUID(Image->GUID()));
        if (source) Free(source);
    }
    FHost.SetModified();
}

void TCollectionPaste::ReportCollectionMoved(TImageCollection* Pasted)
{
    if (!FHost.Model() || Pasted->Remark.isEmpty()) return;
    TOwnedPtr<TImageCollection> gone(NewObject<TImageCollection>(nullptr));
    gone->SetGUID(Pasted->Remark);
    FHost.DeleteCollection(gone.get());
    FHost.SetModified();
}

// ---- Free names ------------------------------------------------------------------------------------------------

bool TCollectionPaste::Transfer(TImageItem* Image, QString& Target, bool Move)
{
    if (!Image->MediumLoaded()) return false;
    const QString folder = QFileInfo(Target).absolutePath();
    // Nothing is replaced: a name taken since the folder was listed gets the next free one.
    for (int attempt = 0; !FListing.Transfer(Image->FileName, Target, Move); ++attempt) {
        if (errno != EEXIST || attempt >= MaxNameNumber) return false;
        FListing.NamesIn(folder).insert(QFileInfo(Target).fileName().toLower());
        try {
            Target = FreeFileName(folder, PastedName(QFileInfo(Image->FileName).fileName()));
        } catch (const Exception&) {
            return false;
        }
    }
    return true;
}

QString TCollectionPaste::FreeFileName(const QString& Folder, const QString& Name)
{
    const QString free = FListing.FreeImageName(Folder, Name, MaxNameNumber);
    if (free.isEmpty())
        throw EFCreateError(Format(Tr("Cannot create file \"%s\". No free name is left."), {QDir(Folder).filePath(Name)}));
    return free;
}

QString TCollectionPaste::FreeFolderName(const QString& Folder, const QString& Name)
{
    const QDir dir(Folder);
    const QString first = dir.filePath(Name);
    if (!NameTaken(first)) return first;
    for (int n = 1; n <= MaxNameNumber; ++n) {
        const QString candidate = dir.filePath(Name + QLatin1Char('(') + QString::number(n) + QLatin1Char(')'));
        if (!NameTaken(candidate)) return candidate;
    }
    throw EFCreateError(Format(Tr("Cannot create folder \"%s\". No free name is left."), {first}));
}

}  // namespace brs
