// The catalogue model's enumerations and searches: the items of labels (joined or intersected), of ratings,
// the combined search with its exclusions and date filter, the word and XMP searches, folders and media, the
// items of a list that carry a label, and the counts. The queries are the data module's; the set logic on top
// of them is here, with sets keyed by GUID.
//
// TCatalog's enumerations: labels joined (match any) or intersected, ratings (always joined; without match any
// they narrow a list), EnumPhotosSearch (included labels narrowed by ratings, then the excluded and having labels
// and ratings taken out, then the date filter: the photo date, else the file's last-write time, 0 while the medium
// is absent), a period of one whole day widened in the caller's object (WidenPeriod), the word and XMP searches,
// folders and media, EnumPhotosForItems, the counts; the search's pseudo items left out; set operations keyed by
// GUID; ReadCatalogIntoCollection with the node a catalogue collection was filled from (SetCollectionNode,
// LabelOfCollection)
#include "uCatalog.h"

#include "foundation/base/SysUtils.h"
#include "foundation/planning/uPeriods.h"
#include "foundation/settings/omPublic_translate.h"
#include "model/uWallSched_Collections.h"

#include <QFileInfo>
#include <QSet>
#include <cmath>

namespace brs {

namespace {

bool IsPseudoItem(const TCatalogItem* Item)
{
    const QString& name = Item->FileName;
    return name == SearchInclFileName || name == SearchExclFileName || name == SearchHavingFileName;
}

QSet<QString> GUIDSet(const TCatalogItems* Items)
{
    QSet<QString> guids;
    guids.reserve(Items->Count());
    for (int i = 0; i < Items->Count(); ++i) guids.insert(Items->Items(i)->GUID().toUpper());
    return guids;
}

// Frees, from the last item to the first, each item the test holds for.
template <typename Test>
void FreeItemsWhere(TCatalogItems* Items, Test&& Drop)
{
    for (int i = Items->Count() - 1; i >= 0; --i)
        if (Drop(Items->Items(i))) Free(Items->Items(i));
}

void RemovePseudoItems(TCatalogItems* Items) { FreeItemsWhere(Items, IsPseudoItem); }

// The moment a date filter judges an item by: its photo date, else its file's last-write time (local), which
// is 0 while the file's medium is absent or the file is gone.
TDateTime ItemMoment(const TCatalogItem* Item)
{
    if (Item->DateTimeStamp != 0) return Item->DateTimeStamp;
    if (Item->FileName.isEmpty() || !Item->MediumLoaded()) return 0;
    const QFileInfo info(Item->FileName);
    return info.exists() ? QDateTimeToDateTime(info.lastModified()) : 0;
}

}  // namespace

void TCatalog::WidenPeriod(TPeriod* Period)
{
    if (!Period) return;
    const TDateTime from = Period->FromMoment();
    if (from == Period->ToMoment() && from == std::floor(from)) Period->SetToMoment(from + 1);
}

void TCatalog::EnumPhotos(TCatalogItemProp* Prop, TCatalogItems* Items, bool SubProps, bool Light, bool Version)
{
    RequireDataModule().EnumPhotos(Prop, Items, SubProps, Light, QString(), Version);
}

void TCatalog::EnumPhotosProps(TCatalogItemProps* Props, const QString& PropGUID, TCatalogItems* Items, bool SubProps,
                               bool MatchAny, bool Light, bool Version)
{
    if (!Items) return;
    if (!PropGUID.isEmpty()) {
        TOwnedPtr<TCatalogItemProp> label(NewObject<TCatalogItemProp>(nullptr));
        label->SetGUID(PropGUID);
        EnumPhotos(label.get(), Items, SubProps, Light, Version);
        return;
    }
    if (!Props) return;
    // The labels as they stand now: reading items may not change the collection under the loop.
    std::vector<TOwnedPtr<TCatalogItemProp>> labels;
    for (int i = 0; i < Props->Count(); ++i) {
        labels.emplace_back(NewObject<TCatalogItemProp>(nullptr));
        labels.back()->SetGUID(Props->Items(i)->GUID());
    }
    for (const auto& label : labels) {
        if (MatchAny || Items->Count() == 0) {
            EnumPhotos(label.get(), Items, SubProps, Light, Version);
            continue;
        }
        TOwnedPtr<TCatalogItems> found(NewObject<TCatalogItems>());
        EnumPhotos(label.get(), found.get(), SubProps, Light, Version);
        const QSet<QString> keep = GUIDSet(found.get());
        FreeItemsWhere(Items, [&](const TCatalogItem* item) { return !keep.contains(item->GUID().toUpper()); });
    }
    RemovePseudoItems(Items);
}

void TCatalog::EnumPhotosRating(int Rating, TCatalogItems* Items, bool, bool)
{
    RequireDataModule().EnumPhotosRating(Rating, Items);
}

void TCatalog::EnumPhotosRatings(const QStringList& Ratings, TCatalogItems* Items, bool, bool MatchAny, bool)
{
    if (!Items) return;
    TKVDM& module = RequireDataModule();
    const bool wasEmpty = Items->Count() == 0;
    const bool narrow = !MatchAny && !wasEmpty;
    TOwnedPtr<TCatalogItems> found(NewObject<TCatalogItems>());
    for (const QString& rating : Ratings) module.EnumPhotosRating(StrToInt(rating.trimmed()), narrow ? found.get() : Items);
    if (!narrow) return;
    const QSet<QString> keep = GUIDSet(found.get());
    FreeItemsWhere(Items, [&](const TCatalogItem* item) { return !keep.contains(item->GUID().toUpper()); });
}

void TCatalog::EnumPhotosSearch(TCatalogItemProps* Include, TCatalogItemProps* Exclude, TCatalogItemProps* Having,
                                const QString& IncludeRatings, const QString& ExcludeRatings,
                                const QString& HavingRatings, TCatalogItems* Items, bool IncludeSubProps,
                                bool ExcludeSubProps, bool HavingSubProps, bool MatchAny, bool UsePeriod,
                                TPeriod* Period, bool Version)
{
    if (!Items) return;
    WidenPeriod(Period);
    const bool filterDates = UsePeriod && Period;
    EnumPhotosProps(Include, QString(), Items, IncludeSubProps, MatchAny, true, Version);
    if (!IncludeRatings.trimmed().isEmpty()) EnumPhotosRatings(FromCommaText(IncludeRatings), Items, false, false);
    if (Items->Count() == 0) return;
    RemovePseudoItems(Items);
    // The excluded and the having labels and ratings each take their items out of the result.
    const auto without = [&](TCatalogItemProps* Labels, bool SubProps, const QString& Ratings) {
        TOwnedPtr<TCatalogItems> found(NewObject<TCatalogItems>());
        EnumPhotosProps(Labels, QString(), found.get(), SubProps, true, true, Version);
        const QStringList ratings = FromCommaText(Ratings);
        if (!ratings.isEmpty()) EnumPhotosRatings(ratings, found.get(), false, true);
        const QSet<QString> drop = GUIDSet(found.get());
        FreeItemsWhere(Items, [&](const TCatalogItem* item) { return drop.contains(item->GUID().toUpper()); });
    };
    without(Exclude, ExcludeSubProps, ExcludeRatings);
    without(Having, HavingSubProps, HavingRatings);
    if (filterDates)
        FreeItemsWhere(Items, [&](const TCatalogItem* item) { return !Period->ContainsMoment(ItemMoment(item)); });
}

int TCatalog::EnumPhotosSearchDesc(const TStrings* Words, TCatalogItems* Items, bool Descriptions, bool Names,
                                   bool UsePeriod, TPeriod* Period, bool FileNames, const QString&, bool Light,
                                   int Maximum)
{
    TKVDM& module = RequireDataModule();
    WidenPeriod(Period);
    return module.EnumPhotosSearchDesc(Words, Items, Descriptions, Names, UsePeriod, Period, FileNames, Light, Maximum);
}

void TCatalog::EnumPhotosSearchXMP(const TXMPSearchConditions& Search, TCatalogItems* Items, bool UsePeriod,
                                   TPeriod* Period, bool Light)
{
    TKVDM& module = RequireDataModule();
    WidenPeriod(Period);
    module.EnumPhotosSearchXMP(Search, Items, UsePeriod, Period, Light);
}

void TCatalog::EnumPhotosWithoutProp(TCatalogItems* Items, bool Light)
{
    RequireDataModule().EnumPhotosWithoutProp(Items, Light);
}

void TCatalog::EnumPhotosAll(TCatalogItems* Items, bool SubProps, bool MatchAny, bool Light)
{
    for (TCatalogItemProps* category : Categories())
        if (category) EnumPhotosProps(category, category->GUID(), Items, SubProps, MatchAny, Light, true);
}

void TCatalog::EnumAllItems(TCatalogItems* Items, bool Light) { RequireDataModule().EnumAllItems(Items, Light); }

void TCatalog::EnumPhotosForFolder(const QString& Folder, TCatalogItems* Items)
{
    RequireDataModule().EnumPhotosForFolder(Folder, Items);
}

bool TCatalog::EnumMediumItems(TCatalogMedium* Medium, TCatalogItems* Items)
{
    return RequireDataModule().EnumMediumItems(Medium, Items);
}

bool TCatalog::EnumAllMedia(TCatalogMediums* Media) { return RequireDataModule().EnumAllMedia(Media); }

void TCatalog::EnumPhotosForItems(TCatalogItems* Source, TCatalogItemProp* Prop, TCatalogItems* Target, bool,
                                  bool AsNew)
{
    if (!Source || !Target || !Prop) return;
    TKVDM& module = RequireDataModule();
    TOwnedPtr<TCatalogItemProp> found(NewObject<TCatalogItemProp>(nullptr));
    for (int i = 0; i < Source->Count(); ++i) {
        TCatalogItem* item = Source->Items(i);
        if (!IsPseudoItem(item) && module.FindPropForItem(item, Prop, found.get()))
            TCatalogItems::CopyItemTo(item, Target, AsNew);
    }
}

int TCatalog::CountPhotosForProp(TCatalogItemProp* Prop)
{
    if (!Prop) return 0;
    Prop->PhotoCount = RequireDataModule().CountPhotosForProp(Prop, true, QString(), nullptr);
    return Prop->PhotoCount;
}

int TCatalog::CountPhotosForItems(TCatalogItems* Items, TCatalogItemProp* Prop)
{
    if (!Items || !Prop) return 0;
    return RequireDataModule().CountPhotosForProp(Prop, false, QString(), Items);
}

void TCatalog::SetCollectionNode(TImageCollection* Collection, TPersistent* Node)
{
    if (Collection) Collection->Data = Node;
}

TCatalogItemProp* TCatalog::LabelOfCollection(const TImageCollection* Collection)
{
    // Only the catalogue fills a catalogue collection's Data, and always with one of its nodes.
    if (!Collection || !Collection->FromCatalog() || !Collection->Data) return nullptr;
    return dynamic_cast<TCatalogItemProp*>(static_cast<TPersistent*>(Collection->Data));
}

void TCatalog::ReadCatalogIntoCollection(TCatalogItemProps* Category, TCatalogItemProp* Prop, TRatingObject* Rating,
                                         TImageCollection* Collection, bool Expand, bool Flat, bool FillSubs)
{
    if (!Collection) return;
    TKVDM& module = RequireDataModule();
    Collection->ViewStyle = vsIcon;
    Collection->LastSort = csImageName;
    Collection->SetFromCatalog(true);
    Collection->SubFolders()->Clear();
    Collection->CollectionSource.clear();
    const bool deep = Expand && Flat;
    TOwnedPtr<TCatalogItems> found(NewObject<TCatalogItems>());
    // The node's child labels are read into its own collection, so that the sub collections' nodes live as long
    // as the node; the order is the catalogue's.
    TCatalogItemProps* children = nullptr;
    QString nodeGUID;
    if (Category) {
        Collection->CollectionName = Category->Name();
        Collection->SetGUID(Category->GUID());
        SetCollectionNode(Collection, Category);
        if (deep) EnumPhotosProps(nullptr, Category->GUID(), found.get(), true, false, false, true);
        children = Category;
        nodeGUID = Category->GUID();
    } else if (Prop) {
        Collection->CollectionName = Prop->PropName;
        Collection->CollectionDescription()->SetText(Prop->PropValue);
        Collection->SetGUID(Prop->GUID());
        Collection->SetCreatedAt(Prop->Created);
        SetCollectionNode(Collection, Prop);
        if (Prop->GUID().compare(UnProppedGUID(), Qt::CaseInsensitive) == 0)
            module.EnumPhotosWithoutProp(found.get(), false);
        else
            EnumPhotos(Prop, found.get(), deep, false, true);
        if (PropIsChildOf(Prop, catalog_guids::TimeLine, true)) Collection->LastSort = csPhotoDate;
        children = Prop->SubProps();
        nodeGUID = Prop->GUID();
    } else if (Rating) {
        Collection->CollectionName = Rating->Caption;
        Collection->SetGUID(Rating->GUID());
        Collection->SetCreatedAt(Now());
        SetCollectionNode(Collection, Rating);
        module.EnumPhotosRating(Rating->Value, found.get());
    } else {
        Collection->CollectionName = TranslateText(QStringLiteral("Catalog"));
        Collection->SetGUID(catalog_guids::CollectionRoot);
        SetCollectionNode(Collection, this);
        if (Expand) EnumPhotosAll(found.get(), deep, true, false);
    }
    for (int i = 0; i < found->Count(); ++i) found->Items(i)->PushToImage(Collection->Items()->Add(), ThumbSpotReading);
    if (!Expand || Flat) return;
    const auto addSub = [&](const QString& Name, const QString& GUID) {
        auto* sub = static_cast<TImageCollection*>(Collection->SubFolders()->Add());
        sub->CollectionName = Name;
        sub->SetGUID(GUID);
        sub->SetFromCatalog(true);
        return sub;
    };
    if (!Category && !Prop && !Rating) {
        for (TCatalogItemProps* category : Categories()) {
            if (!category) continue;
            TImageCollection* sub = addSub(category->Name(), category->GUID());
            if (FillSubs) ReadCatalogIntoCollection(category, nullptr, nullptr, sub, Expand, true, false);
        }
        return;
    }
    if (!children) return;
    TOwnedPtr<TCatalogItemProps> order(NewObject<TCatalogItemProps>());
    module.EnumPropsForParent(nodeGUID, order.get(), true);
    module.EnumPropsForParent(nodeGUID, children, false);
    for (int i = 0; i < order->Count(); ++i) {
        TCatalogItemProp* child = children->FindPropByGUID(order->Items(i)->GUID(), false);
        if (!child) continue;
        TImageCollection* sub = addSub(child->PropName, child->GUID());
        if (FillSubs) ReadCatalogIntoCollection(nullptr, child, nullptr, sub, Expand, true, false);
    }
}

}  // namespace brs
