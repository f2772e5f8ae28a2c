// The catalogue's labels, label categories and the links of labels to items: label rows and the label tree,
// the marker rule that gives every item without a user label the "Uncataloged" marker, the tests whether an
// item carries labels, and the temporary item lists that bulk links run over.
//
// TKVDM's labels, categories and links: label rows and the label tree (GUID lists, ancestors, children, subtree
// deletion), categories, single links with the marker rule, the "Uncataloged" marker, label presence, temporary
// item lists and the bulk links over them (one statement per step)
#include "kvDataModule.h"
#include "kvOperation.h"
#include "kvSqlite.h"
#include "uCatalog.h"

#include "foundation/system/VolumeInfo.h"
#include "model/uWallSched_Users.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace brs {

namespace {

// The comparison ignores letter case, so a marker GUID that comes in lower case from outside still
// takes the marker's branch in AddPropToItem, LinkPropsToItem and RemovePropFromItem.
bool IsMarker(const QString& GUID) { return GUID.compare(UnproppedLabelGUID, Qt::CaseInsensitive) == 0; }

// A GUID in single quotes (any quote inside doubled), as GUID lists hold them.
QString Quoted(const QString& GUID)
{
    // The text is copied first because QString::replace changes the string it is called on, and
    // the caller's GUID is a const reference. As an example, ab'c comes back as 'ab''c'.
    QString text = GUID;
    return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

}  // namespace

// ---- Labels ----------------------------------------------------------------------------------------------------

bool TKVDM::StorePropToDatabase(const QString& ParentGUID, TCatalogItemProp* Prop, QString* Failure)
{
    RequireCatalogue();
    if (!Prop) {
        qCWarning(lcCatalog) << "No label was given to store";
        return false;
    }
    // A label given as its own parent would close a circle of one in the tree, so it is refused
    // before anything is written. This return and the one for a null label leave Failure
    // untouched; it is filled just when an exception is caught.
    if (ParentGUID.compare(Prop->GUID(), Qt::CaseInsensitive) == 0) return false;
    try {
        // QString counts UTF-16 units, so a character outside the basic plane counts as two. A
        // name of exactly MaxLabelNameLength units passes. The throw lands in the handler below,
        // which turns it into a false result and the message in Failure.
        if (Prop->PropName.size() > MaxLabelNameLength)
            throw ECatalogError(QStringLiteral("A label name may not be longer than %1 characters").arg(MaxLabelNameLength));
        TOperation operation(*this);
        // The row's existence picks the statement. Both take the same five values, so one chain of
        // binds serves update and insert.
        const bool exists = HasRow(FDb->Named("dsPropGUID").Bind("AGUID", Prop->GUID()));
        Statement& write = FDb->Named(exists ? "Prop.Update" : "Prop.Insert");
        write.Bind("AGUID", Prop->GUID())
            .Bind("AParentGUID", ParentGUID)
            .Bind("AName", Prop->PropName)
            .Bind("AValue", Prop->PropValue)
            .Bind("AQuick", qint64(Prop->Quick ? 1 : 0));
        // The user is bound for a new row alone, so storing a label again does not hand it to
        // whoever is logged on now. An empty user becomes a null QString, the form for "no value".
        if (!exists) write.BindOptional("AUserGUID", CurrentUserGUID().isEmpty() ? QString() : CurrentUserGUID());
        write.Execute();
        operation.Commit();
        return true;
    } catch (const Exception& e) {
        qCWarning(lcCatalog).noquote() << "The label" << Prop->PropName.left(80) << "was not stored:" << e.Message();
        if (Failure) *Failure = e.Message();
        return false;
    }
}

// Deletes a label with everything below it and then puts the marker right on the items that
// carried any of it. The order matters: the items can be found just through the links, so they go
// to a temporary list before the links are deleted, and the links go before the label rows.
void TKVDM::DeleteProp(TCatalogItemProp* Prop)
{
    RequireCatalogue();
    RequireObject(Prop, "label");
    TOperation operation(*this);
    // A GUID made for this call keeps the rows of this list apart from lists that callers have
    // stored under their own GUIDs.
    const QString list = TOMService::NewGUID();
    FDb->Named("Prop.ListSubtreeItems").Bind("APropGUID", Prop->GUID()).Bind("AListGUID", list).Execute();
    // The change count belongs to the statement that ran last, so it is read here, before the next
    // delete replaces it. Zero means no item carried a label of the subtree, and the marker step
    // and the clearing of the list can be skipped.
    const bool leftItems = FDb->Changes() > 0;
    FDb->Named("Prop.DeleteSubtreeLinks").Bind("APropGUID", Prop->GUID()).Execute();
    FDb->Named("Prop.DeleteSubtree").Bind("APropGUID", Prop->GUID()).Execute();
    if (leftItems) {
        LinkMarkerToBareItems(list);
        FDb->Named("TempList.Remove").Bind("AListGUID", list).Execute();
    }
    operation.Commit();
}

// Reads one label by its GUID. When there is no such row the result is false and Prop keeps what
// it held.
bool TKVDM::EnumProp(const QString& GUID, TCatalogItemProp* Prop)
{
    RequireCatalogue();
    RequireObject(Prop, "label");
    Statement& row = FDb->Named("dsPropGUID").Bind("AGUID", GUID);
    StatementScope scope(row);
    if (!row.Step()) return false;
    ReadPropFromRow(Prop, row);
    return true;
}

bool TKVDM::EnumPropName(const QString& ParentGUID, const QString& Name, TCatalogItemProp* Prop)
{
    RequireCatalogue();
    RequireObject(Prop, "label");
    Statement& row = FDb->Named("dsPropName").Bind("AParentGUID", ParentGUID).Bind("AName", Name);
    StatementScope scope(row);
    if (!row.Step()) return false;
    ReadPropFromRow(Prop, row);
    return true;
}

void TKVDM::EnumPropsForParent(const QString& ParentGUID, TCatalogItemProps* Props, bool GUIDsOnly)
{
    RequireCatalogue();
    RequireObject(Props, "label list");
    ReadPropRows(FDb->Named("dsPropParentGUID").Bind("AParentGUID", ParentGUID), Props, GUIDsOnly, true);
}

// Merges label rows into a list by GUID, so a label that is already there, or that the query
// returns twice, does not get a second entry. With ReadAgain a known label is filled anew from its
// row; without it the entry stays as it is. With GUIDsOnly a new entry carries its GUID and no
// other value from the row.
void TKVDM::ReadPropRows(Statement& Rows, TCatalogItemProps* Props, bool GUIDsOnly, bool ReadAgain)
{
    StatementScope scope(Rows);
    while (Rows.Step()) {
        const QString guid = Rows.Text("GUID");
        TCatalogItemProp* prop = Props->FindPropByGUID(guid, false);
        if (prop && !ReadAgain) continue;
        if (!prop) prop = Props->Add();
        if (GUIDsOnly)
            prop->SetGUID(guid);
        else
            ReadPropFromRow(prop, Rows);
    }
}

void TKVDM::EnumQuickProps(TCatalogItemProps* Props)
{
    RequireCatalogue();
    RequireObject(Props, "label list");
    // Each row is appended without a search for its GUID, unlike in ReadPropRows, so a second call
    // on the same list adds the labels a second time.
    Statement& rows = FDb->Named("dsQuickProps").Bind("AQuick", qint64(1));
    StatementScope scope(rows);
    while (rows.Step()) ReadPropFromRow(Props->Add(), rows);
}

int TKVDM::PropsHasSubs(const QString& GUID)
{
    RequireCatalogue();
    return FirstCount(FDb->Named("Prop.CountSubs").Bind("AGUID", GUID), "NrSubs");
}

// Without Anywhere a single lookup tests for the direct parent; with it the label's stored
// ancestors are walked. Both go by the stored tree, not by objects in memory. An empty ParentGUID
// gives false, so top labels do not count as children of "nothing".
bool TKVDM::PropIsChildOf(TCatalogItemProp* Prop, const QString& ParentGUID, bool Anywhere)
{
    RequireCatalogue();
    RequireObject(Prop, "label");
    if (ParentGUID.isEmpty()) return false;
    if (!Anywhere) return HasRow(FDb->Named("dsProp").Bind("AParentGUID", ParentGUID).Bind("AGUID", Prop->GUID()));
    return AncestorGUIDs(Prop->GUID()).contains(ParentGUID, Qt::CaseInsensitive);
}

// Gives the parent from the label's row. An empty result can mean a label at the top of the tree
// or a label that is not stored; a caller that must tell these apart has to ask for the row as
// well.
QString TKVDM::PropParentGUID(TCatalogItemProp* Prop)
{
    RequireCatalogue();
    RequireObject(Prop, "label");
    Statement& row = FDb->Named("dsPropGUID").Bind("AGUID", Prop->GUID());
    StatementScope scope(row);
    if (!row.Step()) return QString();
    const int parent = row.Column("ParentGUID");
    return row.IsNull(parent) ? QString() : row.Text(parent);
}

bool TKVDM::ReadParentProp(TCatalogItemProp* Prop, TCatalogItemProp* Parent)
{
    const QString parent = PropParentGUID(Prop);
    return !parent.isEmpty() && EnumProp(parent, Parent);
}

// Builds the text of a GUID list with the label itself first. For label A with descendants B and C
// the result is 'A', 'B', 'C'; without Descendants it is 'A'. Since the label's own GUID is put in
// here, the list is not empty even for a label without children.
QString TKVDM::QuotedPropGUIDs(const QString& GUID, bool Descendants)
{
    RequireCatalogue();
    QStringList list{Quoted(GUID)};
    if (Descendants)
        for (const QString& guid : DescendantGUIDs(GUID))
            list << Quoted(guid);
    return list.join(QStringLiteral(", "));
}

void RaiseLabelTooDeep(const QString& GUID)
{
    throw ECatalogError(QStringLiteral("The label tree at %1 lies more than %2 levels deep; the catalogue's labels "
                                       "need repair")
                            .arg(GUID)
                            .arg(MaxLabelDepth));
}

QStringList TKVDM::AncestorGUIDs(const QString& GUID)
{
    RequireCatalogue();
    return LabelWalk(FDb->Named("Prop.Ancestors"), GUID);
}

QStringList TKVDM::DescendantGUIDs(const QString& GUID)
{
    RequireCatalogue();
    return LabelWalk(FDb->Named("Prop.Descendants"), GUID);
}

// Runs one of the two tree queries from the given label and gathers the GUIDs in the order of its
// rows. The GUID and the depth limit are bound here, so callers pass the bare statement.
QStringList TKVDM::LabelWalk(Statement& Walk, const QString& GUID)
{
    Walk.Bind("AGUID", GUID).Bind("AMaxDepth", MaxLabelDepth);
    StatementScope scope(Walk);
    QStringList guids;
    while (Walk.Step()) {
        // A row at depth MaxLabelDepth is still accepted, and one at MaxLabelDepth + 1 raises.
        // Raising matters because a list cut short without notice would make callers miss part of
        // the tree.
        if (Walk.Int("Depth") > MaxLabelDepth) RaiseLabelTooDeep(GUID);
        guids << Walk.Text("GUID");
    }
    return guids;
}

QString TKVDM::QuotedAncestorGUIDs(const QString& GUID, bool All)
{
    RequireCatalogue();
    QStringList ancestors = AncestorGUIDs(GUID);
    // With All off just the first ancestor is kept, which relies on the walk giving the nearest
    // one first. For parent P and grandparent G the result is 'P', and with All it is 'P', 'G'. A
    // top label gives an empty string.
    if (!All && ancestors.size() > 1) ancestors = ancestors.mid(0, 1);
    for (QString& guid : ancestors) guid = Quoted(guid);
    return ancestors.join(QStringLiteral(", "));
}

// ---- Categories ------------------------------------------------------------------------------------------------

void TKVDM::StorePropsToDatabase(TCatalogItemProps* Category)
{
    RequireCatalogue();
    RequireObject(Category, "label category");
    TOperation operation(*this);
    // A category is keyed by its GUID alone. If it is stored already, its name and private flag
    // are overwritten from the object.
    const bool exists = HasRow(FDb->Named("dsProps").Bind("AGUID", Category->GUID()));
    FDb->Named(exists ? "PropCategory.Update" : "PropCategory.Insert")
        .Bind("AGUID", Category->GUID())
        .Bind("AName", Category->Name())
        .Bind("AIsPrivate", qint64(Category->IsPrivate ? 1 : 0))
        .Execute();
    operation.Commit();
}

// Fills the category from its row. When the row is missing, Create decides: without it the result
// is false and nothing is written; with it a row is made from the name and flag the object holds
// now, and the result is true. The caller therefore sets both before asking for creation.
bool TKVDM::ReadPropsFromDatabase(TCatalogItemProps* Category, bool Create)
{
    RequireCatalogue();
    RequireObject(Category, "label category");
    {
        // The inner block ends the read before the insert below begins, so no open row of this
        // query is left during the write.
        Statement& row = FDb->Named("dsProps").Bind("AGUID", Category->GUID());
        StatementScope scope(row);
        if (row.Step()) {
            Category->SetName(row.Text("CategoryName"));
            Category->IsPrivate = row.Int("IsPrivate") == 1;
            return true;
        }
    }
    if (!Create) return false;
    TOperation operation(*this);
    FDb->Named("PropCategory.Insert")
        .Bind("AGUID", Category->GUID())
        .Bind("AName", Category->Name())
        .Bind("AIsPrivate", qint64(Category->IsPrivate ? 1 : 0))
        .Execute();
    operation.Commit();
    return true;
}

void TKVDM::ReadPropsFromDatabase(TCatalogItemProps* Category) { ReadPropsFromDatabase(Category, true); }

bool TKVDM::EnumCategoryNamed(const QString& Name, TCatalogItemProps* Category)
{
    RequireCatalogue();
    RequireObject(Category, "label category");
    Statement& row = FDb->Named("PropCategory.Named").Bind("AName", Name);
    StatementScope scope(row);
    if (!row.Step()) return false;
    Category->SetGUID(row.Text("GUID"));
    Category->SetName(row.Text("CategoryName"));
    Category->IsPrivate = row.Int("IsPrivate") == 1;
    return true;
}

void TKVDM::EnumAllProps(TCatalogItemProps* Props, bool AutomaticOnly)
{
    RequireCatalogue();
    RequireObject(Props, "label list");
    ReadPropRows(FDb->Named(AutomaticOnly ? "Prop.AllAuto" : "dsPropAll"), Props, false, true);
}

// ---- Links -----------------------------------------------------------------------------------------------------

void TKVDM::AddPropToItem(TCatalogItem* Item, TCatalogItemProp* Prop)
{
    RequireCatalogue();
    RequireObject(Item, "catalogue item");
    RequireObject(Prop, "label");
    TOperation operation(*this);
    FDb->Named("Link.Insert").Bind("APropGUID", Prop->GUID()).Bind("AItemGUID", Item->GUID()).Execute();
    // Any label but the marker puts the marker right: a user label takes it away, an automatic one on an item
    // without user labels brings it (as the bulk links do). Whether a label is automatic is its row's to say:
    // a label object may carry its GUID only.
    if (!IsMarker(Prop->GUID()) && HasRow(FDb->Named("dsPropGUID").Bind("AGUID", Prop->GUID()))) KeepMarkerRule(Item);
    operation.Commit();
}

// Links several labels in one operation. Traced for A, marker, B, where A and B are stored user
// labels: A is linked and the rule falls due; the marker strips the user labels, A among them, and
// clears the flag; B is linked and the rule falls due again; the call after the loop then takes
// the marker away. The order of GUIDs thus changes the outcome.
void TKVDM::LinkPropsToItem(TCatalogItem* Item, const QStringList& GUIDs)
{
    RequireCatalogue();
    RequireObject(Item, "catalogue item");
    TOperation operation(*this);
    // The marker rule depends only on the links the item has, so applying it once after the last link leaves
    // what applying it after each would. The marker itself resets the item there and then, as it does alone.
    bool ruleDue = false;
    for (const QString& guid : GUIDs) {
        if (IsMarker(guid)) {
            ResetToUnpropped(Item);
            // ResetToUnpropped has just left the item in the state the rule asks for, so the rule
            // is due again only if a later label is linked.
            ruleDue = false;
            continue;
        }
        FDb->Named("Link.Insert").Bind("APropGUID", guid).Bind("AItemGUID", Item->GUID()).Execute();
        // Once the rule is due, further labels need no lookup. A GUID without a label row does not
        // make it due, the same test as AddPropToItem uses.
        if (!ruleDue && HasRow(FDb->Named("dsPropGUID").Bind("AGUID", guid))) ruleDue = true;
    }
    if (ruleDue) KeepMarkerRule(Item);
    operation.Commit();
}

void TKVDM::RemovePropFromItem(TCatalogItem* Item, TCatalogItemProp* Prop)
{
    RequireCatalogue();
    RequireObject(Item, "catalogue item");
    RequireObject(Prop, "label");
    TOperation operation(*this);
    FDb->Named("Link.Delete").Bind("APropGUID", Prop->GUID()).Bind("AItemGUID", Item->GUID()).Execute();
    // Taking the marker itself off does not bring it back, even when the item has no user label
    // left. For other labels the link is deleted first, since the test must see the links that
    // remain: an item with user labels A and B gets no marker when A goes, but does when B
    // follows.
    if (!IsMarker(Prop->GUID()) && !IsItemPropped(Item)) {
        TOwnedPtr<TCatalogItemProp> marker(NewObject<TCatalogItemProp>(nullptr));
        EnumUnproppedLabel(marker.get());
        FDb->Named("Link.Insert").Bind("APropGUID", marker->GUID()).Bind("AItemGUID", Item->GUID()).Execute();
    }
    operation.Commit();
}

bool TKVDM::ItemHasProp(TCatalogItem* Item, TCatalogItemProp* Prop)
{
    RequireCatalogue();
    RequireObject(Item, "catalogue item");
    RequireObject(Prop, "label");
    return FirstCount(FDb->Named("Link.Count").Bind("APropGUID", Prop->GUID()).Bind("AItemGUID", Item->GUID()),
                      "NrCount") > 0;
}

bool TKVDM::FindPropForItem(TCatalogItem* Item, TCatalogItemProp* Prop, TCatalogItemProp* Found)
{
    RequireCatalogue();
    RequireObject(Item, "catalogue item");
    RequireObject(Prop, "label");
    RequireObject(Found, "label");
    Statement& row = FDb->Named("dsItemDefItemProp").Bind("APropGUID", Prop->GUID()).Bind("AItemGUID", Item->GUID());
    StatementScope scope(row);
    if (!row.Step()) return false;
    // Found receives the GUID alone; a caller that needs the name or value reads the label by that
    // GUID.
    Found->SetGUID(row.Text("GUID"));
    return true;
}

void TKVDM::EnumPropsForItem(TCatalogItem* Item, TCatalogItemProps* Props, bool GUIDsOnly, bool IncludeAutomatic)
{
    RequireCatalogue();
    RequireObject(Item, "catalogue item");
    RequireObject(Props, "label list");
    // One query serves both cases, and IncludeAutomatic changes just the value bound to it. The
    // last argument keeps labels that are already in the list as they are, so edits made to them
    // in memory are not overwritten.
    ReadPropRows(FDb->Named("dsItemDefProps")
                     .Bind("AItemGUID", Item->GUID())
                     .Bind("ANoPropValue", IncludeAutomatic ? QStringLiteral("!") : QStringLiteral("A")),
                 Props, GUIDsOnly, false);
}

// ---- The marker and label presence -------------------------------------------------------------------------------

bool TKVDM::EnumUnproppedLabel(TCatalogItemProp* Prop)
{
    RequireCatalogue();
    // The null test comes first, so a missing label object gives false and is not passed on.
    return Prop && EnumAutoRoot(UnproppedLabelGUID, Prop);
}

// Brings the marker in line with the links the item has at this moment, so it must run after the
// link that may have changed them. It opens no operation of its own and belongs inside the
// caller's, so that the link and the marker are committed together.
void TKVDM::KeepMarkerRule(TCatalogItem* Item)
{
    if (IsItemPropped(Item)) {
        FDb->Named("Link.Delete").Bind("APropGUID", UnproppedLabelGUID).Bind("AItemGUID", Item->GUID()).Execute();
        return;
    }
    TOwnedPtr<TCatalogItemProp> marker(NewObject<TCatalogItemProp>(nullptr));
    EnumUnproppedLabel(marker.get());
    FDb->Named("Link.Insert").Bind("APropGUID", marker->GUID()).Bind("AItemGUID", Item->GUID()).Execute();
}

// Strips the user labels and links the marker without a test, since after the delete there is no
// user label left that could forbid it. The marker label is fetched first, so a failure there
// comes before any link is removed.
void TKVDM::ResetToUnpropped(TCatalogItem* Item)
{
    RequireCatalogue();
    RequireObject(Item, "catalogue item");
    TOperation operation(*this);
    TOwnedPtr<TCatalogItemProp> marker(NewObject<TCatalogItemProp>(nullptr));
    EnumUnproppedLabel(marker.get());
    FDb->Named("Link.DeleteUserOfItem").Bind("AItemGUID", Item->GUID()).Execute();
    FDb->Named("Link.Insert").Bind("APropGUID", marker->GUID()).Bind("AItemGUID", Item->GUID()).Execute();
    operation.Commit();
}

void TKVDM::RemovePropGUIDFromItem(TCatalogItem* Item, const QString& GUID)
{
    TOwnedPtr<TCatalogItemProp> prop(NewObject<TCatalogItemProp>(nullptr));
    // A label that holds nothing but its GUID is enough, because RemovePropFromItem reads no other
    // value of it.
    prop->SetGUID(GUID);
    RemovePropFromItem(Item, prop.get());
}

// The marker rule rests on this count. IsItemLinked, next to it, runs the unconditional query, so
// an item can be linked and still not be propped, as one that carries just the marker.
bool TKVDM::IsItemPropped(TCatalogItem* Item)
{
    RequireCatalogue();
    RequireObject(Item, "catalogue item");
    return FirstCount(FDb->Named("dsFileIsPropped").Bind("AItemGUID", Item->GUID()), "NrCount") > 0;
}

bool TKVDM::IsItemLinked(TCatalogItem* Item)
{
    RequireCatalogue();
    RequireObject(Item, "catalogue item");
    return FirstCount(FDb->Named("dsFileIsProppedUnconditional").Bind("AItemGUID", Item->GUID()), "NrCount") > 0;
}

// The items without a user label are what the marker stands for, whether or not their link to it was made
// (only the automatic cataloguing of watched folders makes it): both lists and counts take them by that.
void TKVDM::EnumPhotosWithoutProp(TCatalogItems* Items, bool Light)
{
    RequireCatalogue();
    RequireObject(Items, "item list");
    // Items may already hold entries from the caller. The pointers read here are kept apart so
    // that the swap to a display version below touches the new ones alone, and runs when the rows
    // are closed.
    std::vector<TCatalogItem*> read;
    {
        Statement& rows = FDb->Named("Enum.ItemsWithoutUserLabel").Bind("AUserGUID", CurrentUserGUID());
        StatementScope scope(rows);
        while (rows.Step()) {
            TCatalogItem* item = Items->Add();
            ReadItemFromRow(item, rows, Light);
            read.push_back(item);
        }
    }
    for (TCatalogItem* item : read) ReplaceByVersion(item, phtAlbumDisplay);
    ClearMediaCache();
}

int TKVDM::CountUnproppedPhotos()
{
    RequireCatalogue();
    // The current user is bound here as in EnumPhotosWithoutProp, so the number shown and the list
    // opened speak of the same user's view.
    return int(FirstCount(FDb->Named("Count.ItemsWithoutUserLabel").Bind("AUserGUID", CurrentUserGUID()), "NrCount"));
}

bool TKVDM::ItemGUIDExists(const QString& GUID)
{
    RequireCatalogue();
    return FirstCount(FDb->Named("Item.Exists").Bind("AGUID", GUID), "NrCount") > 0;
}

// ---- Temporary lists and bulk links --------------------------------------------------------------------------

void TKVDM::StoreItemsToTempList(TCatalogItems* Items)
{
    RequireCatalogue();
    RequireObject(Items, "item list");
    // The list's GUID is the key of its temporary rows. It is set on the object because
    // DeletePropFromItems, AddPropToItems and RemoveItemsFromTempList find the rows by it later; a
    // list that has one keeps it.
    if (Items->GUID().isEmpty()) Items->SetGUID(TOMService::NewGUID());
    // The item GUIDs travel as one JSON text, so a single statement with two values stores a list
    // of any length. Items a and b become ["a","b"], and an empty list becomes [].
    QJsonArray guids;
    for (int i = 0; i < Items->Count(); ++i) guids.append(Items->Items(i)->GUID());
    TOperation operation(*this);
    FDb->Named("TempList.Store")
        .Bind("AListGUID", Items->GUID())
        .Bind("AGUIDs", QString::fromUtf8(QJsonDocument(guids).toJson(QJsonDocument::Compact)))
        .Execute();
    operation.Commit();
}

void TKVDM::RemoveItemsFromTempList(TCatalogItems* Items)
{
    RequireCatalogue();
    RequireObject(Items, "item list");
    TOperation operation(*this);
    FDb->Named("TempList.Remove").Bind("AListGUID", Items->GUID()).Execute();
    operation.Commit();
}

// Works on the stored list, not on items in memory, so the rows for ListGUID must be there first.
// It opens no operation itself; DeleteProp and DeletePropFromItems call it within theirs, after
// their links are gone.
void TKVDM::LinkMarkerToBareItems(const QString& ListGUID)
{
    TOwnedPtr<TCatalogItemProp> marker(NewObject<TCatalogItemProp>(nullptr));
    EnumUnproppedLabel(marker.get());
    FDb->Named("Bulk.LinkMarker").Bind("AMarkerGUID", marker->GUID()).Bind("AListGUID", ListGUID).Execute();
}

// StoreItemsToTempList must have run for Items: just the list's GUID is used here, and items added
// to the object since then are not reached.
void TKVDM::DeletePropFromItems(TCatalogItemProp* Prop, TCatalogItems* Items)
{
    RequireCatalogue();
    RequireObject(Prop, "label");
    RequireObject(Items, "item list");
    TOperation operation(*this);
    FDb->Named("Bulk.DeleteLinks").Bind("APropGUID", Prop->GUID()).Bind("AListGUID", Items->GUID()).Execute();
    LinkMarkerToBareItems(Items->GUID());
    operation.Commit();
}

void TKVDM::AddPropToItems(TCatalogItemProp* Prop, TCatalogItems* Items)
{
    RequireCatalogue();
    RequireObject(Prop, "label");
    RequireObject(Items, "item list");
    TOperation operation(*this);
    // Old links of the label go first, so the insert below does not meet a link that exists. This
    // step may give the marker to items that are bare for a moment.
    DeletePropFromItems(Prop, Items);
    FDb->Named("Bulk.AddLinks").Bind("APropGUID", Prop->GUID()).Bind("AListGUID", Items->GUID()).Execute();
    TOwnedPtr<TCatalogItemProp> marker(NewObject<TCatalogItemProp>(nullptr));
    EnumUnproppedLabel(marker.get());
    // Removing the marker runs the bare-item step once more. An unlabelled item given a user label
    // gets the marker in the first step and loses it here; if the label is automatic, the marker
    // comes off and is linked again, as the rule demands.
    DeletePropFromItems(marker.get(), Items);
    operation.Commit();
}

}  // namespace brs
