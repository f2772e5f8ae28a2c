/*
 * Holds the image model's tree and hands each request down it: a model asks its galleries in
 * order, a gallery its collections, and those search or change the records. Finds stop at the
 * first hit, while renames, deletions and enumerations visit every branch. Loading reads the file
 * first and only then brings older content up to date, moving top-level collections into the first
 * gallery and upgrading the templates. Export and import walk a second model beside the folders,
 * tied together by position, while import finds its own matching objects by GUID. Each object owns
 * its children for life: setters copy content into them and do not swap the pointers.
 */
#include "uWallSched_Model.h"
#include "uWallSched_Exchange.h"
#include "uWallSched_Files.h"

#include "foundation/objects/OMPropEngine.h"
#include "foundation/settings/omPublic.h"
#include "foundation/settings/omPublic_translate.h"
#include "foundation/system/omPublic_File.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>

namespace brs {

namespace {

const QLatin1Char Separator('/');

// The model of the list that holds a new gallery, as the owner of the gallery's collections.
TPersistent* OwnerModelOf(TCollection* List)
{
    // A null List, or one of another class, casts to null, and a list without an owner model also
    // gives null, so a gallery made on its own has collections without an owner.
    auto* list = dynamic_cast<TOMClass*>(List);
    return list && list->OwnerModel() ? list->Owner() : nullptr;
}

// Sets one of the unit's model flags for the life of the scope, cleared also when an error passes.
class TModelFlagScope {
public:
    // Set is a plain function switched on at once and off at the end. The former value is not
    // kept, so an inner scope on the same flag would switch it off while the outer one still runs.
    explicit TModelFlagScope(void (*Set)(bool)) : FSet(Set) { FSet(true); }
    ~TModelFlagScope() { FSet(false); }
    TModelFlagScope(const TModelFlagScope&) = delete;
    TModelFlagScope& operator=(const TModelFlagScope&) = delete;

private:
    void (*FSet)(bool);
};

// The no-colour value.
constexpr TColor NoColour = TColor(0x1FFFFFFF);

}  // namespace

// ---- TImageGallery ---------------------------------------------------------------------------------------

BRS_PUBLISHED(TImageGallery,
    prop("GalleryName", &Self::GalleryName),
    prop("Collections", &Self::Collections, &Self::SetCollections),
    prop("LastUsedTemplate", &Self::LastUsedTemplate),
    prop("LastUsedTargetDir", &Self::LastUsedTargetDir),
    prop("LastUsedFTPDir", &Self::LastUsedFTPDir),
    prop("LastOpenState", &Self::LastOpenState))

TImageGallery::TImageGallery(TCollection* Collection)
    : TXOMObject(Collection),
      GalleryName(TranslateText(QStringLiteral("(new gallery)"))),
      FCollections(NewObject<TImageCollections>(QString(), OwnerModelOf(Collection)))
{
    FCollections->UseNotification = true;
    // A plain back pointer: the gallery frees the collections in its destructor, so it outlives
    // them.
    FCollections->Gallery = this;
}

// The collections belong to this gallery alone. As SetCollections assigns into the same object, a
// pointer got from Collections() stays good until here.
TImageGallery::~TImageGallery() { Free(FCollections); }

TImageItem* TImageGallery::FindFileName(const QString& FileName, TMediumType MediumType, const QString& MediumName,
                                        int32_t MediumSerial)
{
    for (int i = 0; i < FCollections->Count(); ++i)
        if (TImageItem* found =
                FCollections->Items(i)->FindFileName(FileName, MediumType, MediumName, MediumSerial, true, true))
            return found;
    return nullptr;
}

TImageItem* TImageGallery::FindHotItem()
{
    for (int i = 0; i < FCollections->Count(); ++i)
        if (TImageItem* hot = FCollections->Items(i)->FindHotItem()) return hot;
    return nullptr;
}

TImageItem* TImageGallery::FindItem(const QString& CollectionGUID, const QString& ImageGUID)
{
    if (ImageGUID.isEmpty()) return nullptr;
    for (int i = 0; i < FCollections->Count(); ++i) {
        TImageCollection* c = FCollections->Items(i);
        // The collection GUID only chooses which top-level collections are asked. The search below
        // starts from the top-level collection c, not from the one the GUID names.
        if (!CollectionGUID.isEmpty() && !c->FindCollection(CollectionGUID)) continue;
        if (TImageItem* found = c->FindItem(ImageGUID)) return found;
    }
    return nullptr;
}

int TImageGallery::FilledCollections() const
{
    // A collection counts once however much it holds: one with 5 images and 2 sub-collections adds
    // 1, one with neither adds 0.
    int n = 0;
    for (int i = 0; i < FCollections->Count(); ++i)
        if (const TImageCollection* c = FCollections->Items(i); c->Images() > 0 || c->SubCollections() > 0) ++n;
    return n;
}

bool TImageGallery::SearchTitle(const QString& Text, TStrings* Result, bool UsePeriod, TPeriod* Period)
{
    if (!Result) return false;
    // There is no return at the first hit, unlike the finds: every collection is asked with the
    // same Result, and one hit is enough for true.
    bool found = false;
    for (int i = 0; i < FCollections->Count(); ++i)
        if (FCollections->Items(i)->SearchTitle(Text, Result, UsePeriod, Period)) found = true;
    return found;
}

bool TImageGallery::SearchDescription(const QString& Text, TStrings* Result, bool UsePeriod, TPeriod* Period)
{
    if (!Result) return false;
    // Works as SearchTitle does: all collections are asked even after a hit, and a missing Result
    // answers false before any search.
    bool found = false;
    for (int i = 0; i < FCollections->Count(); ++i)
        if (FCollections->Items(i)->SearchDescription(Text, Result, UsePeriod, Period)) found = true;
    return found;
}

void TImageGallery::EnumAllImages(TImageCollection* Target)
{
    for (int i = 0; i < FCollections->Count(); ++i) FCollections->Items(i)->EnumAllImages(Target);
}

void TImageGallery::DeleteFileName(const QString& FileName)
{
    // The loop does not stop at a first match, because records in several collections may name the
    // same file.
    for (int i = 0; i < FCollections->Count(); ++i) FCollections->Items(i)->DeleteFileName(FileName);
}

void TImageGallery::UpdateFileName(TImageItem* OldItem, const QString& NewFileName)
{
    // OldItem is handed to each collection in turn, so it must stay alive until the loop ends.
    for (int i = 0; i < FCollections->Count(); ++i) FCollections->Items(i)->UpdateFileName(OldItem, NewFileName);
}

void TImageGallery::UpdateFolderName(const QString& OldFolder, const QString& NewFolder)
{
    for (int i = 0; i < FCollections->Count(); ++i) FCollections->Items(i)->UpdateFolderName(OldFolder, NewFolder);
}

void TImageGallery::BuildNewGUIDs()
{
    // The gallery's own GUID is renewed as well as those below it; otherwise an import would still
    // match this gallery with the one it was copied from.
    GetNewGUID();
    FCollections->BuildNewGUIDs();
}

void TImageGallery::ExportToFolder(const QString& Folder, TImageGallery* Target)
{
    if (!Target || Folder.isEmpty() || !QFileInfo(Folder).isDir()) return;
    Target->BaseAssign(this, false);
    for (int k = 0; k < FCollections->Count(); ++k) {
        const QString folder = ExchangeSubFolder(Folder, "Coll", k, true);
        // Added even when no folder could be had, so that positions still agree with the folder
        // numbers. If the folder for k = 1 fails, Target gets an unfilled collection there and the
        // next one still pairs with Coll2. This counts on Target having no collections at the
        // start.
        TImageCollection* into = Target->Collections()->Add();
        if (!folder.isEmpty()) FCollections->Items(k)->ExportToFolder(folder, into);
    }
}

void TImageGallery::ImportFromFolder(const QString& Folder, TImageGallery* Source, const QString& Passed)
{
    if (!Source) return;
    BaseAssign(Source, false);
    for (int k = 0; k < Source->Collections()->Count(); ++k) {
        // The number is the position in Source, not in this gallery, whose order may differ. A
        // collection without a folder is passed over and nothing is added for it.
        const QString folder = ExchangeSubFolder(Folder, "Coll", k, false);
        if (folder.isEmpty()) continue;
        TImageCollection* from = Source->Collections()->Items(k);
        // A collection with the same GUID is updated in place, which keeps a repeated import from
        // adding it twice; an unknown GUID gets a new one.
        auto* into = static_cast<TImageCollection*>(FCollections->FindByGUID(from->GUID()));
        if (!into) into = FCollections->Add();
        into->ImportFromFolder(folder, from, Passed);
    }
}

// ---- TImageGalleries -------------------------------------------------------------------------------------

BRS_PUBLISHED(TImageGalleries)

TImageGalleries::TImageGalleries(const QString& Name, TPersistent* Owner)
    : TXOMClass(&TImageGallery::StaticClass(), Name, {}, Owner)
{
}

void TImageGalleries::InitMainGallery()
{
    auto* model = dynamic_cast<TOMModel*>(Owner());
    // Read before the list is touched, since emptying and adding can mark the model as changed.
    // With no owner, or one that is not a model, the mark is left out altogether.
    const bool modified = model && model->Modified();
    try {
        Clear();
        Add()->GalleryName = TranslateText(QStringLiteral("Main Gallery"));
    } catch (...) {
        // Only the mark is put back on an error; the list may already be empty when the error goes
        // on to the caller.
        if (model) model->SetModified(modified);
        throw;
    }
    if (model) model->SetModified(modified);
}

TImageCollection* TImageGalleries::FindCollection(const QString& GUID) const
{
    for (int i = 0; i < Count(); ++i)
        if (TImageCollection* found = Items(i)->FindCollection(GUID)) return found;
    return nullptr;
}

TImageItem* TImageGalleries::FindFileName(const QString& FileName, TMediumType MediumType, const QString& MediumName,
                                          int32_t MediumSerial)
{
    for (int i = 0; i < Count(); ++i)
        if (TImageItem* found = Items(i)->FindFileName(FileName, MediumType, MediumName, MediumSerial)) return found;
    return nullptr;
}

void TImageGalleries::BuildNewGUIDs()
{
    for (int i = 0; i < Count(); ++i) Items(i)->BuildNewGUIDs();
}

// ---- TImageModel -----------------------------------------------------------------------------------------

BRS_PUBLISHED(TImageModel,
    prop("GUID", &Self::GUID),
    prop("ModelName", &Self::ModelName),
    prop("Collections", &Self::Collections, &Self::SetCollections),
    prop("Galleries", &Self::Galleries, &Self::SetGalleries),
    prop("HTMLTemplate", &Self::HTMLTemplate, &Self::SetHTMLTemplate),
    prop("HTMLTemplates", &Self::HTMLTemplates, &Self::SetHTMLTemplates),
    prop("Options", &Self::Options, &Self::SetOptions),
    prop("LastUsedTemplate", &Self::LastUsedTemplate),
    prop("LastUsedTargetDir", &Self::LastUsedTargetDir),
    prop("LastUsedFTPDir", &Self::LastUsedFTPDir))

TImageModel::TImageModel(TComponent* Owner)
    : TXOMModel(Owner),
      GUID(TOMService::NewGUID()),
      FCollections(NewObject<TImageCollections>(QStringLiteral("Colls"), this)),
      FGalleries(NewObject<TImageGalleries>(QStringLiteral("Galls"), this)),
      FHTMLTemplate(NewObject<THTMLTemplate>(nullptr)),
      FHTMLTemplates(NewObject<THTMLTemplates>(QStringLiteral("Templs"), this)),
      FOptions(NewObject<TOptions>(nullptr))
{
    UseNotification = false;
    StateIndex = 44;
    // The current template has this fixed GUID in every new model, while the model's own GUID is
    // new each time.
    FHTMLTemplate->SetGUID(QLatin1String(DefaultTemplateGUID));
    FHTMLTemplate->SquareThumbs = true;
    // Comes after the lists are made, so a new model has one gallery from the start. Code that
    // fills a model by position has to clear it first, as TImageModelItem does.
    FGalleries->InitMainGallery();
}

TImageModel::~TImageModel()
{
    // Children go in the reverse order of their making.
    Free(FOptions);
    Free(FHTMLTemplates);
    Free(FHTMLTemplate);
    Free(FGalleries);
    Free(FCollections);
}

void TImageModel::DefineProps()
{
    TXOMModel::DefineProps();
    // Runs for every model made: a definition hidden already is only read.
    if (TOMProp* templates = AddPropDefinition(QStringLiteral("HTMLTemplates"), dtXClass); templates && templates->Visible)
        templates->Visible = false;
}

void TImageModel::Save(const QString& FileName, bool Compressed)
{
    const TModelFlagScope saving(SetModelSaving);
    TXOMModel::Save(FileName, Compressed);
}

void TImageModel::Load(const QString& FileName, bool Compressed)
{
    {
        // The inner block ends the flag's scope before the steps below, so those run with
        // ModelLoading already off.
        const TModelFlagScope loading(SetModelLoading);
        try {
            TXOMModel::Load(FileName, Compressed);
        } catch (const Exception& e) {
            // The name and reason are joined into one message. Throwing here leaves the method, so
            // FileName keeps the last file that did load.
            throw EReadError(QStringLiteral("The image model \"%1\" cannot be read: %2").arg(FileName, e.Message()));
        }
    }
    this->FileName = FileName;
    // The complete base name drops only the last extension: "trip.summer.gal" gives "trip.summer".
    if (ModelName.isEmpty()) ModelName = QFileInfo(FileName).completeBaseName();
    if (GUID.isEmpty()) {
        GUID = TOMService::NewGUID();
        // The new GUID is not in the file yet. Marking the model changed lets it be saved;
        // otherwise each load would make another one.
        SetModified(true);
    }
    if (FCollections->Count() > 0) {
        // Items(0) below needs a gallery, and a file may hold top-level collections with no
        // gallery at all.
        if (FGalleries->Count() == 0) FGalleries->InitMainGallery();
        TImageGallery* first = FGalleries->Items(0);
        first->Collections()->Assign(FCollections);
        first->GalleryName = FCollections->GalleryName;
        // Emptied once the copy is made, because EnumImagesForPeriod walks both this list and the
        // galleries and would otherwise report these records twice.
        FCollections->Clear();
    }
    // The current template and each stored one take the same path: both frame designs are packed
    // first, then UpgradeTemplate runs.
    FHTMLTemplate->ThumbFrameDesign()->PackPictureStreams();
    FHTMLTemplate->FrameDesign()->PackPictureStreams();
    for (int i = 0; i < FHTMLTemplates->Count(); ++i) {
        THTMLTemplate* t = FHTMLTemplates->Items(i);
        t->ThumbFrameDesign()->PackPictureStreams();
        t->FrameDesign()->PackPictureStreams();
        UpgradeTemplate(t);
    }
    UpgradeTemplate(FHTMLTemplate);
    // The mark is kept in the registry and not in the model, and a missing value reads as 0. The
    // list is therefore set during one load; once the value is 1, later loads keep the list the
    // model has.
    if (ReadFromRegistry(QString(), QStringLiteral("AutoExt"), 0).ToInt() != 1) {
        FOptions->CatalogAutoExtList()->SetList(SupportedExtentions);
        WriteToRegistry(QString(), QStringLiteral("AutoExt"), 1);
    }
}

// An older template's image size moves into its resize settings, its passe-partout becomes a pixel framer
// layer; resource pictures move into their bytes.
void TImageModel::UpgradeTemplate(THTMLTemplate* Template)
{
    // Called for its effect on the template; the settings it returns are not needed here.
    Template->ResizeSettings();
    // A negative width means there is nothing to move, while 0 still makes a layer. A width of 12
    // becomes a framer of size 12 in pixels with the old colour, and the width then turns to -1,
    // so loading the saved model again adds no second layer.
    if (Template->PasseParToutWidth >= 0) {
        TFramer* framer = Template->FrameDesign()->AddFramer();
        framer->FrameSize = Template->PasseParToutWidth;
        framer->FrameUnit = fuPixels;
        framer->FrameColor = Template->PasseParToutColor;
        Template->PasseParToutWidth = -1;
        Template->PasseParToutColor = NoColour;
    }
    THTMLResources* resources = Template->Resources();
    for (int i = 0; i < resources->Count(); ++i) {
        THTMLResource* resource = resources->GetItems(i);
        TGraphic* graphic = resource->Picture()->Graphic();
        // A resource without a picture keeps the bytes it has, so one converted earlier is not
        // overwritten with nothing.
        if (!graphic || graphic->Empty()) continue;
        QBuffer bytes;
        bytes.open(QIODevice::WriteOnly);
        graphic->SaveToStream(bytes);
        // The bytes must be stored before the picture is dropped in the next step, as the graphic
        // is their source.
        resource->SetData(bytes.data());
        resource->Picture()->SetGraphic(nullptr);
    }
}

void TImageModel::BuildNewGUIDs()
{
    // Renews the model, its galleries and what they hold. Templates and the top-level collections
    // keep their GUIDs.
    GUID = TOMService::NewGUID();
    FGalleries->BuildNewGUIDs();
}

TImageItem* TImageModel::FindItem(const QString& GalleryGUID, const QString& CollectionGUID, const QString& ImageGUID)
{
    for (int i = 0; i < FGalleries->Count(); ++i) {
        TImageGallery* g = FGalleries->Items(i);
        // An empty gallery GUID lets every gallery be asked, and the first hit wins. An empty
        // image GUID always ends in null, since each gallery turns it down.
        if (!GalleryGUID.isEmpty() && g->GUID() != GalleryGUID) continue;
        if (TImageItem* found = g->FindItem(CollectionGUID, ImageGUID)) return found;
    }
    return nullptr;
}

int TImageModel::FilledGalleries() const
{
    int n = 0;
    for (int i = 0; i < FGalleries->Count(); ++i)
        if (FGalleries->Items(i)->FilledCollections() > 0) ++n;
    return n;
}

void TImageModel::EnumAllImages(TImageCollection* Target)
{
    // Like the three walks that follow, this one covers the galleries only, not the top-level
    // collections, which Load empties into the first gallery.
    for (int i = 0; i < FGalleries->Count(); ++i) FGalleries->Items(i)->EnumAllImages(Target);
}

void TImageModel::DeleteFileName(const QString& FileName)
{
    for (int i = 0; i < FGalleries->Count(); ++i) FGalleries->Items(i)->DeleteFileName(FileName);
}

void TImageModel::UpdateFileName(TImageItem* OldItem, const QString& NewFileName)
{
    for (int i = 0; i < FGalleries->Count(); ++i) FGalleries->Items(i)->UpdateFileName(OldItem, NewFileName);
}

void TImageModel::UpdateFolderName(const QString& OldFolder, const QString& NewFolder)
{
    for (int i = 0; i < FGalleries->Count(); ++i) FGalleries->Items(i)->UpdateFolderName(OldFolder, NewFolder);
}

void TImageModel::EnumImagesForPeriod(TPeriod* Period, TImageCollection* Target)
{
    if (!Period || !Target) return;
    FCollections->EnumImagesForPeriod(Period, Target);
    for (int i = 0; i < FGalleries->Count(); ++i) FGalleries->Items(i)->Collections()->EnumImagesForPeriod(Period, Target);
}

namespace {

// Adds one copy per matching record, not per collection: a collection with two records of the same
// file appears twice in Target. Its own records are checked before its sub-folders are entered.
void CollectionsForImage(TImageCollection* Collection, const QString& FileName, TImageCollections* Target)
{
    for (int i = 0; i < Collection->Items()->Count(); ++i)
        if (Collection->Items()->Items(i)->FileName.compare(FileName, Qt::CaseInsensitive) == 0)
            Target->Add()->BaseAssign(Collection, false);
    for (int i = 0; i < Collection->SubFolders()->Count(); ++i)
        CollectionsForImage(Collection->SubFolders()->Items(i), FileName, Target);
}

}  // namespace

void TImageModel::EnumCollectionsForImage(TImageItem* Item, TImageCollections* Target)
{
    if (!Item || !Target) return;
    const QString fileName = Item->FileName;
    for (int g = 0; g < FGalleries->Count(); ++g) {
        TImageCollections* collections = FGalleries->Items(g)->Collections();
        for (int i = 0; i < collections->Count(); ++i) CollectionsForImage(collections->Items(i), fileName, Target);
    }
}

QString TImageModel::UniqueGalleryName(TImageGallery* Gallery) const
{
    // A gallery of another list would never be met by the count below, so it gets an empty name.
    if (!Gallery || Gallery->Collection() != FGalleries) return QString();
    // A nameless gallery counts as "Gall", so it is numbered together with galleries really named
    // that.
    const auto effective = [](const TImageGallery* g) {
        return g->GalleryName.isEmpty() ? QStringLiteral("Gall") : g->GalleryName;
    };
    const QString name = effective(Gallery);
    int count = 0;
    for (int i = 0; i < FGalleries->Count(); ++i) {
        // Counts equal names up to and including this gallery, so the first has 1 and gets no
        // number. Galleries "Trip", "trip" and "TRIP" give "Trip", "trip2" and "TRIP3". Moving a
        // gallery in the list can therefore change its name here.
        if (effective(FGalleries->Items(i)).compare(name, Qt::CaseInsensitive) == 0) ++count;
        if (FGalleries->Items(i) == Gallery) break;
    }
    const QString valid = BuildValidFileName(name);
    return count > 1 ? valid + QString::number(count) : valid;
}

void TImageModel::ExportToFolder(const QString& Folder, TImageModel* Target)
{
    if (!Target || Folder.isEmpty() || !QFileInfo(Folder).isDir()) return;
    Target->GUID = GUID;
    Target->ModelName = ModelName;
    for (int k = 0; k < FGalleries->Count(); ++k) {
        const QString folder = ExchangeSubFolder(Folder, "Gall", k, true);
        // Added also when the folder is missing, to keep position k in step with folder Gallk.
        // Target should come without galleries: a main gallery already in it would shift every
        // position by one when the folders are imported.
        TImageGallery* into = Target->Galleries()->Add();
        if (!folder.isEmpty()) FGalleries->Items(k)->ExportToFolder(folder, into);
    }
}

void TImageModel::ImportFromFolder(const QString& Folder, TImageModel* Source, const QString& Passed)
{
    if (!Source) return;
    ModelName = Source->ModelName;
    // Must come before the loop, which matches by GUID. It changes Source itself, while this model
    // keeps its own GUID. With equal model GUIDs nothing is renewed, and galleries known here are
    // updated in place.
    if (Source->GUID != GUID) Source->BuildNewGUIDs();
    for (int k = 0; k < Source->Galleries()->Count(); ++k) {
        const QString folder = ExchangeSubFolder(Folder, "Gall", k, false);
        // A gallery whose folder is missing is skipped, and a gallery of this model that Source
        // does not have is left alone.
        if (folder.isEmpty()) continue;
        TImageGallery* from = Source->Galleries()->Items(k);
        auto* into = static_cast<TImageGallery*>(FGalleries->FindByGUID(from->GUID()));
        if (!into) into = FGalleries->Add();
        into->ImportFromFolder(folder, from, Passed);
    }
}

// ---- TImageModelItem(s) ----------------------------------------------------------------------------------

BRS_PUBLISHED(TImageModelItem,
    prop("Model", &Self::Model, &Self::SetModel))

TImageModelItem::TImageModelItem(TCollection* Collection)
    : TXOMObject(Collection), FModel(NewObject<TImageModel>(nullptr))
{
    // Takes out the gallery the model's constructor made, so that galleries added later start at
    // position 0.
    FModel->Galleries()->Clear();
}

TImageModelItem::~TImageModelItem() { Free(FModel); }

void TImageModelItem::SetModel(TImageModel* Value)
{
    if (!Value || Value == FModel) return;
    // Copies by writing Value to a stream and reading it into the model already held. Pointers
    // from Model() stay good, and Value remains the caller's. Null or the same model changes
    // nothing.
    const auto stream = Value->AsStream();
    FModel->LoadFromStream(*stream);
}

BRS_PUBLISHED(TImageModelItems)

TImageModelItems::TImageModelItems(const QString& Name, TPersistent* Owner)
    : TXOMClass(&TImageModelItem::StaticClass(), Name, {}, Owner)
{
}

TImageModelItem* TImageModelItems::FindModelGUID(const QString& GUID) const
{
    // Runs from the end so that among equal GUIDs the item added last is found: with matches at 0
    // and 3, item 3 is returned.
    for (int i = Count() - 1; i >= 0; --i)
        if (Items(i)->Model()->GUID == GUID) return Items(i);
    return nullptr;
}

// The test is case-sensitive and starts at the very first character, so text with a blank or line
// break in front is not recognised. Nothing after the prefix is checked.
bool IsImageModelText(const QString& Text) { return Text.startsWith(QLatin1String("object TImageModel")); }

}  // namespace brs
