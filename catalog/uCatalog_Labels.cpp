// The catalogue model's label tree and label links: new labels and their names, storing, deleting and finding
// labels, parents and ancestors, links of one item (with sub labels and ancestors), label tests and lists,
// and the links of many items at once over a stored temporary list. The rows are the data module's; the tree
// logic around them is here.
//
// TCatalog's label tree and label links: new labels named "(new)", "(new)(1)" ... unique among the parent's
// children in the catalogue and then in their collection, the name test, storing with sub labels (never under
// itself), deleting (the collection marked changed; DeleteTimeLine), finding, the ancestors
// (EnumParentGUIDsForProp, TopParentGUIDForProp, the parent tests), links with sub labels and ancestors (the
// marker takes the user labels only), RemoveProp (the marker taken from an item with no user label deletes its
// entry), label tests and lists, CopyItemLabels (automatic labels too), and the bulk links over a stored temporary
// list.
#include "kvOperation.h"
#include "uCatalog.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/base/SysUtils.h"
#include "foundation/settings/omPublic_translate.h"

#include <QSet>
#include <vector>

namespace brs {

namespace {


}  // namespace

// ---- Creating and naming -----------------------------------------------------------------------------------

TCatalogItemProp* TCatalog::AddPropToProps(TCatalogItemProps* Props, const QString& ParentGUID)
{
    if (!Props) return nullptr;
    TCatalogItemProp* prop = Props->Add();
    BuildNewPropNameForProp(prop, ParentGUID);
    return prop;
}

void TCatalog::BuildNewPropNameForProp(TCatalogItemProp* Prop, const QString& ParentGUID)
{
    if (!Prop) return;
    const QString base = TranslateText(QStringLiteral("(new)"));
    QString name = base;
    if (!ParentGUID.isEmpty()) {
        TKVDM& module = RequireDataModule();
        TOwnedPtr<TCatalogItemProps> found(NewObject<TCatalogItemProps>());
        for (int n = 1; module.FindPropsByName(ParentGUID, name, found.get(), false, 0, 0); ++n) {
            found->Clear();
            name = base + QStringLiteral("(%1)").arg(n);
        }
    }
    Prop->PropName = name;
    if (auto* collection = dynamic_cast<TCatalogItemProps*>(Prop->Collection()))
        Prop->PropName = collection->UniquePropName(Prop);
}

bool TCatalog::IsExistingPropName(const QString& ParentGUID, const QString& Name, const TCatalogItemProp* Prop)
{
    TOwnedPtr<TCatalogItemProps> found(NewObject<TCatalogItemProps>());
    RequireDataModule().FindPropsByName(ParentGUID, Name, found.get(), false, 0, 0);
    if (found->Count() == 0) return false;
    return !(found->Count() == 1 && Prop && SameGUID(found->Items(0)->GUID(), Prop->GUID()));
}

bool TCatalog::FindPropsByName(const QString& Name, TCatalogItemProps* Props, const QString& ParentGUID,
                               int Operator, bool Descendants, int Maximum)
{
    return RequireDataModule().FindPropsByName(ParentGUID, Name, Props, Descendants, Operator, Maximum);
}

// ---- Storing and deleting ----------------------------------------------------------------------------------

namespace {

// Stores the label and (WithSubProps) its sub labels; the first failure is kept, the others logged.
void StoreLabelTree(TKVDM& Module, TCatalogItemProp* Prop, const QString& ParentGUID, bool WithSubProps,
                    QString& Name, QString& Failure)
{
    if (!Prop || SameGUID(ParentGUID, Prop->GUID())) return;
    QString failure;
    if (!Module.StorePropToDatabase(ParentGUID, Prop, &failure) && Failure.isEmpty()) {
        Name = Prop->PropName;
        Failure = failure;
    }
    if (!WithSubProps) return;
    TCatalogItemProps* subs = Prop->SubProps();
    for (int i = 0; i < subs->Count(); ++i) StoreLabelTree(Module, subs->Items(i), Prop->GUID(), true, Name, Failure);
}

}  // namespace

void TCatalog::StorePropToDatabase(TCatalogItemProp* Prop, const QString& ParentGUID, bool WithSubProps)
{
    if (!Prop || SameGUID(ParentGUID, Prop->GUID())) return;
    QString name, failure;
    StoreLabelTree(RequireDataModule(), Prop, ParentGUID, WithSubProps, name, failure);
    // The user learns of a label that the catalogue did not take (a name too long, a file that is read-only
    // or locked), once for the whole tree.
    if (!failure.isEmpty())
        MessageDlg(Format(TranslateText(QStringLiteral("The label \"%s\" could not be stored in the catalog:")),
                          {name.size() > 80 ? name.left(80) + QStringLiteral("...") : name}) +
                       QStringLiteral("\r\n\r\n") + failure,
                   mtError, {mbOK});
}

void TCatalog::StorePropsToDatabase(TCatalogItemProps* Category) { RequireDataModule().StorePropsToDatabase(Category); }

void TCatalog::ReadPropsFromDatabase(TCatalogItemProps* Category) { RequireDataModule().ReadPropsFromDatabase(Category); }

bool TCatalog::EnumProps(TCatalogItemProps* Category) { return RequireDataModule().ReadPropsFromDatabase(Category, false); }

bool TCatalog::EnumCategoryNamed(const QString& Name, TCatalogItemProps* Category)
{
    return RequireDataModule().EnumCategoryNamed(Name, Category);
}

void TCatalog::DeleteProp(TCatalogItemProp* Prop)
{
    if (!Prop) return;
    TKVDM& module = RequireDataModule();
    if (auto* collection = dynamic_cast<TCatalogItemProps*>(Prop->Collection())) collection->Changed = true;
    module.DeleteProp(Prop);
    Free(Prop);
}

void TCatalog::DeleteTimeLine()
{
    TKVDM& module = RequireDataModule();
    TOwnedPtr<TCatalogItemProp> timeLine(NewObject<TCatalogItemProp>(nullptr));
    if (module.EnumProp(catalog_guids::TimeLine, timeLine.get())) module.DeleteProp(timeLine.get());
}

// ---- Finding and reading -----------------------------------------------------------------------------------

TCatalogItemProp* TCatalog::FindPropByGUID(const QString& GUID) const
{
    for (TCatalogItemProps* category : Categories())
        if (category)
            if (TCatalogItemProp* found = category->FindPropByGUID(GUID, true)) return found;
    return nullptr;
}

bool TCatalog::EnumProp(const QString& GUID, TCatalogItemProp* Prop) { return RequireDataModule().EnumProp(GUID, Prop); }

bool TCatalog::EnumPropName(const QString& ParentGUID, const QString& Name, TCatalogItemProp* Prop)
{
    return RequireDataModule().EnumPropName(ParentGUID, Name, Prop);
}

bool TCatalog::EnumUnproppedLabel(TCatalogItemProp* Prop) { return RequireDataModule().EnumUnproppedLabel(Prop); }

namespace {

// The children of the parent into the collection and, below each, its own children, level by level without
// recursion; a label met again on the way down (parents that run in a circle) is not descended into a second
// time, and a tree deeper than MaxLabelDepth stops the walk.
void EnumPropTree(TKVDM& Module, const QString& ParentGUID, TCatalogItemProps* Props)
{
    struct TPending {
        QString GUID;
        TCatalogItemProps* Props;
        QStringList Path;  // the GUIDs above, upper case
        int Level;
    };
    std::vector<TPending> pending{{ParentGUID, Props, {ParentGUID.toUpper()}, 1}};
    while (!pending.empty()) {
        const TPending next = std::move(pending.back());
        pending.pop_back();
        Module.EnumPropsForParent(next.GUID, next.Props, false);
        if (next.Level > MaxLabelDepth && next.Props->Count() > 0) RaiseLabelTooDeep(ParentGUID);
        for (int i = next.Props->Count() - 1; i >= 0; --i) {
            TCatalogItemProp* child = next.Props->Items(i);
            const QString key = child->GUID().toUpper();
            if (next.Path.contains(key)) continue;
            pending.push_back({child->GUID(), child->SubProps(), next.Path + QStringList{key}, next.Level + 1});
        }
    }
}

}  // namespace

void TCatalog::EnumPropsForParent(const QString& ParentGUID, TCatalogItemProps* Props, bool Recursive)
{
    TKVDM& module = RequireDataModule();
    if (!Recursive) {
        module.EnumPropsForParent(ParentGUID, Props, false);
        return;
    }
    if (Props) EnumPropTree(module, ParentGUID, Props);
}

void TCatalog::EnumQuickProps(TCatalogItemProps* Props)
{
    if (Props) RequireDataModule().EnumQuickProps(Props);
}

bool TCatalog::PropsHasSubs(TCatalogItemProps* Category)
{
    return Category && RequireDataModule().PropsHasSubs(Category->GUID()) > 0;
}

int TCatalog::PropHasSubs(TCatalogItemProp* Prop) { return Prop ? RequireDataModule().PropsHasSubs(Prop->GUID()) : 0; }

// ---- Parents -----------------------------------------------------------------------------------------------

QString TCatalog::PropParentGUID(TCatalogItemProp* Prop) { return Prop ? RequireDataModule().PropParentGUID(Prop) : QString(); }

void TCatalog::EnumParentGUIDsForProp(TCatalogItemProp* Prop, TStrings* GUIDs)
{
    if (!Prop || !GUIDs) return;
    for (const QString& guid : RequireDataModule().AncestorGUIDs(Prop->GUID())) GUIDs->Add(guid);
}

QString TCatalog::TopParentGUIDForProp(TCatalogItemProp* Prop)
{
    if (!Prop) return QString();
    const QStringList ancestors = RequireDataModule().AncestorGUIDs(Prop->GUID());
    return ancestors.isEmpty() ? QString() : ancestors.last();
}

bool TCatalog::PropIsChildOf(TCatalogItemProp* Prop, const QString& GUID, bool Recursive)
{
    if (!Prop) return false;
    if (SameGUID(Prop->GUID(), GUID)) return true;
    return RequireDataModule().PropIsChildOf(Prop, GUID, Recursive);
}

bool TCatalog::PropIsParentOf(TCatalogItemProp* Parent, TCatalogItemProp* Prop)
{
    if (!Parent || !Prop) return false;
    return RequireDataModule().AncestorGUIDs(Prop->GUID()).contains(Parent->GUID(), Qt::CaseInsensitive);
}

// ---- Links of one item -------------------------------------------------------------------------------------

int TCatalog::AddPropToItem(TCatalogItem* Item, TCatalogItemProp* Prop, bool WithChildren, bool WithAncestors)
{
    if (!Item || !Prop) return 0;
    TKVDM& module = RequireDataModule();
    if (SameGUID(Prop->GUID(), UnProppedGUID())) {
        // The item's user labels go; its automatic labels stay with the marker.
        module.ResetToUnpropped(Item);
        return 0;
    }
    module.LinkPropToItem(Item, Prop, WithChildren, WithAncestors);
    return 1;
}

bool TCatalog::RemovePropFromItem(TCatalogItem* Item, TCatalogItemProp* Prop, bool WithChildren, bool WithAncestors)
{
    if (!Item || !Prop) return false;
    TKVDM& module = RequireDataModule();
    // The label and, with ancestors, each parent up to the category; each with its subtree when asked. The
    // subtree of an ancestor holds the labels already unlinked, which are passed over.
    QStringList chain{Prop->GUID()};
    if (WithAncestors) {
        // Up to the top label: the category above it is no label.
        TOwnedPtr<TCatalogItemProp> parent(NewObject<TCatalogItemProp>(nullptr));
        for (const QString& guid : module.AncestorGUIDs(Prop->GUID())) {
            if (!module.EnumProp(guid, parent.get())) break;
            chain << guid;
        }
    }
    QSet<QString> done;
    const auto unlink = [&](const QString& GUID) {
        const QString key = GUID.toUpper();
        if (done.contains(key)) return;
        done.insert(key);
        module.RemovePropGUIDFromItem(Item, GUID);
    };
    for (const QString& guid : chain) {
        if (WithChildren)
            for (const QString& child : module.DescendantGUIDs(guid)) unlink(child);
        unlink(guid);
    }
    return true;
}

void TCatalog::RemoveProp(const TMediumKey& Key, TCatalogItemProp* Prop)
{
    if (!Prop) return;
    TKVDM& module = RequireDataModule();
    TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
    if (!FindItemCombined(Key, item.get(), true, phtNone)) return;
    module.RemovePropFromItem(item.get(), Prop);
    if (SameGUID(Prop->GUID(), UnProppedGUID()) && !module.IsItemPropped(item.get()))
        module.DeleteItemRow(item->Key(), true);
}

bool TCatalog::ItemHasProp(TCatalogItem* Item, TCatalogItemProp* Prop, bool)
{
    if (!Item || !Prop) return false;
    return RequireDataModule().ItemHasProp(Item, Prop);
}

bool TCatalog::FindPropForItem(TCatalogItem* Item, TCatalogItemProp* Prop, TCatalogItemProp* Found, bool)
{
    if (!Item || !Prop || !Found) return false;
    return RequireDataModule().FindPropForItem(Item, Prop, Found);
}

bool TCatalog::ItemHasType(TCatalogItem* Item, TCatalogItemType Type)
{
    if (!Item) return false;
    for (TCatalogItemProps* category : Categories()) {
        if (!category || category->DefaultType != Type) continue;
        for (int i = 0; i < category->Count(); ++i)
            if (ItemHasProp(Item, category->Items(i))) return true;
    }
    return false;
}

void TCatalog::EnumPropsForItem(TCatalogItem* Item, TCatalogItemProps* Props, bool GUIDsOnly, bool IncludeAutomatic)
{
    if (!Item || !Props) return;
    RequireDataModule().EnumPropsForItem(Item, Props, GUIDsOnly, IncludeAutomatic);
}

void TCatalog::EnumDefinitionForItem(TCatalogItem* Item)
{
    if (!Item) return;
    TKVDM& module = RequireDataModule();
    Item->Definition()->Clear();
    module.EnumPropsForItem(Item, Item->Definition(), true, true);
}

bool TCatalog::CopyItemLabels(TCatalogItem* Source, TCatalogItem* Target)
{
    if (!Source || !Target) return false;
    TKVDM& module = RequireDataModule();
    TOwnedPtr<TCatalogItemProps> labels(NewObject<TCatalogItemProps>());
    module.EnumPropsForItem(Source, labels.get(), true, true);
    // The marker comes along only to a target left without a user label, so that no item carries both.
    TCatalogItemProp* marker = nullptr;
    for (int i = 0; i < labels->Count(); ++i) {
        TCatalogItemProp* label = labels->Items(i);
        if (SameGUID(label->GUID(), UnProppedGUID()))
            marker = label;
        else
            module.AddPropToItem(Target, label);
    }
    if (marker && !module.IsItemPropped(Target)) module.AddPropToItem(Target, marker);
    return labels->Count() > 0;
}

// ---- Many items at once ------------------------------------------------------------------------------------

void TCatalog::StoreItemsToTempList(TCatalogItems* Items)
{
    if (Items) RequireDataModule().StoreItemsToTempList(Items);
}

void TCatalog::RemoveItemsFromTempList(TCatalogItems* Items)
{
    if (Items) RequireDataModule().RemoveItemsFromTempList(Items);
}

void TCatalog::AddPropToItems(TCatalogItems* Items, TCatalogItemProp* Prop)
{
    if (Items && Prop) RequireDataModule().AddPropToItems(Prop, Items);
}

void TCatalog::DeletePropFromItems(TCatalogItems* Items, TCatalogItemProp* Prop)
{
    if (Items && Prop) RequireDataModule().DeletePropFromItems(Prop, Items);
}

}  // namespace brs
