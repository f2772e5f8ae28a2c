/*
 * Turns a flat list of QActions into sections of a tool panel, one section for each value of the
 * actions' "category" property. Build groups the actions into a sorted tree of categories and
 * mirrors it into the TSectionPanel, so that category c is section c + FSectionOffset and the
 * items have equal indexes on both sides. Refresh then copies each action's state to its item, and
 * ItemClick takes the same mapping backwards to trigger the action. The tool panel and the action
 * list must be in place before Build does anything; until then Refresh and ItemClick try it again
 * on each call.
 */
#include "uToolPanelActions.h"

#include "viewer/panels/uSectionPanel.h"
#include "viewer/panels/uToolPanels.h"

#include <QAction>

namespace brs {

// ---- Categories -----------------------------------------------------------------------------------------------

BRS_PUBLISHED(TPanelItem)
BRS_PUBLISHED(TPanelItems)
BRS_PUBLISHED(TCatPanel, prop("PanelItems", &Self::PanelItems, &Self::SetPanelItems))
BRS_PUBLISHED(TCatPanels)

TPanelItems::TPanelItems(TPersistent* Owner)
    : TOMClass(&TPanelItem::StaticClass(), QStringLiteral("PanelItems"), 0, Owner)
{
}

TPanelItem* TPanelItems::Add(const QString& Name, QAction* Action)
{
    // The cast holds because the collection was constructed with TPanelItem as its item class.
    auto* item = static_cast<TPanelItem*>(TOMClass::Add());
    item->SetName(Name);
    item->Action = Action;
    return item;
}

TCatPanel::TCatPanel(TCollection* Collection) : TOMObject(Collection), FPanelItems(NewObject<TPanelItems>(this)) {}

TCatPanel::~TCatPanel() { Free(FPanelItems); }

// Copies the contents; the category keeps its own collection, which its destructor frees.
void TCatPanel::SetPanelItems(TPanelItems* Value) { FPanelItems->Assign(Value); }

TCatPanels::TCatPanels(TPersistent* Owner) : TOMClass(&TCatPanel::StaticClass(), QStringLiteral("CatPanels"), 0, Owner)
{
}

TCatPanel* TCatPanels::FindOrAdd(const QString& Name)
{
    // Names that differ only in case share a category, and the first spelling stays: "File"
    // followed by "file" gives one category, "File".
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Name().compare(Name, Qt::CaseInsensitive) == 0) return Items(i);
    auto* category = static_cast<TCatPanel*>(Add());
    category->SetName(Name);
    return category;
}

void TCatPanels::SortByName()
{
    // A few categories: a selection sort through Exchange keeps each item's identity.
    for (int i = 0; i < Count(); ++i) {
        // View, Edit, File becomes Edit, View, File in the first round and Edit, File, View in the
        // second.
        int least = i;
        for (int j = i + 1; j < Count(); ++j)
            if (Items(j)->Name().compare(Items(least)->Name(), Qt::CaseInsensitive) < 0) least = j;
        if (least != i) Exchange(i, least);
    }
}

// Removes the mnemonic marks and turns a doubled "&" into a single one: "&Save && Close" gives
// "Save & Close". A lone "&" at the end is dropped.
QString CleanActionCaption(const QString& Caption)
{
    QString cleaned;
    cleaned.reserve(Caption.size());
    for (qsizetype i = 0; i < Caption.size(); ++i) {
        if (Caption[i] != QLatin1Char('&')) {
            cleaned += Caption[i];
        } else if (i + 1 < Caption.size() && Caption[i + 1] == QLatin1Char('&')) {
            cleaned += QLatin1Char('&');
            // Skips the second "&" of the pair, which would otherwise be read as a mark of its
            // own.
            ++i;
        }
    }
    return cleaned;
}

// ---- Handler --------------------------------------------------------------------------------------------------

TAdvToolPanelActionHandler::TAdvToolPanelActionHandler(QObject* Owner)
    : QObject(Owner), FCategories(NewObject<TCatPanels>(nullptr))
{
}

TAdvToolPanelActionHandler::~TAdvToolPanelActionHandler()
{
    // The panel's event points to this object, so the former handler is put back before the object
    // is gone.
    if (FToolPanel && FToolPanel->Sections()) FToolPanel->Sections()->OnItemClick = FOldItemClick;
    Free(FCategories);
}

void TAdvToolPanelActionHandler::SetToolPanel(TAdvToolPanel* Value)
{
    FToolPanel = Value;
    if (!Value || !Value->Sections()) return;
    // Kept only to be restored by the destructor; while this handler is attached, ItemClick does
    // not call the former one.
    FOldItemClick = Value->Sections()->OnItemClick;
    Value->Sections()->OnItemClick = TEvent<void(TPersistent*, int, int)>(this, &TAdvToolPanelActionHandler::ItemClick);
}

void TAdvToolPanelActionHandler::Build()
{
    // Builds once, and leaves FBuilt false while something is still needed, so that a later call
    // can succeed.
    if (FBuilt || !FToolPanel || !FToolPanel->Sections() || FActionList.isEmpty()) return;
    FCategories->Clear();
    for (QAction* action : FActionList) {
        const QString category = action->property("category").toString();
        if (!ShowEmptyCategory && category.trimmed().isEmpty()) continue;
        FCategories->FindOrAdd(category)->PanelItems()->Add(CleanActionCaption(action->text()), action);
    }
    // Sorted before the sections are made, since sections are only appended and their order has to
    // match the categories.
    FCategories->SortByName();

    TSectionPanel* sections = FToolPanel->Sections();
    sections->setUpdatesEnabled(false);
    // The panel may already hold sections of its own. With two of them, category 0 becomes section
    // 2.
    FSectionOffset = sections->SectionCount();
    for (int c = 0; c < FCategories->Count(); ++c) {
        TCatPanel* category = FCategories->Items(c);
        const int section = sections->AddSection(category->Name(), SectionsExpanded);
        for (int i = 0; i < category->PanelItems()->Count(); ++i) {
            TPanelItem* item = category->PanelItems()->Items(i);
            TSectionItem entry;
            entry.Caption = item->Name();
            entry.Hint = item->Action->toolTip();
            entry.Picture = item->Action->icon();
            entry.Tag = i;
            sections->AddItem(section, entry);
        }
    }
    sections->setUpdatesEnabled(true);
    sections->adjustSize();
    // Set before Refresh, which calls Build while this is false; the two would otherwise call each
    // other without end.
    FBuilt = true;
    Refresh();
}

void TAdvToolPanelActionHandler::Refresh()
{
    if (!FBuilt) Build();
    if (!FBuilt || !FToolPanel || !FToolPanel->Sections()) return;
    TSectionPanel* sections = FToolPanel->Sections();
    for (int c = 0; c < FCategories->Count(); ++c) {
        const int section = c + FSectionOffset;
        // The panel may hold fewer sections than were built, after a Clear for instance, and a
        // section index out of range would throw.
        if (section >= sections->SectionCount()) break;
        TPanelItems* items = FCategories->Items(c)->PanelItems();
        for (int i = 0; i < items->Count() && i < sections->ItemCount(section); ++i) {
            QAction* action = items->Items(i)->Action;
            if (!action) continue;
            sections->SetItemHint(section, i, action->toolTip());
            // A hidden command leaves an empty line that cannot be clicked.
            sections->SetItemEnabled(section, i, action->isEnabled() && action->isVisible());
            if (!action->isVisible())
                sections->SetItemCaption(section, i, QString());
            else if (sections->Item(section, i).Caption.isEmpty())
                sections->SetItemCaption(section, i, items->Items(i)->Name());
        }
    }
}

void TAdvToolPanelActionHandler::ItemClick(TPersistent*, int Section, int Item)
{
    if (!FBuilt) Build();
    const int category = Section - FSectionOffset;
    // Clicks in sections that stood in the panel before Build give a negative category and are
    // ignored. With an offset of 2, section 3 is category 1.
    if (category < 0 || category >= FCategories->Count()) return;
    TPanelItems* items = FCategories->Items(category)->PanelItems();
    if (Item < 0 || Item >= items->Count()) return;
    if (QAction* action = items->Items(Item)->Action) action->trigger();
}

}  // namespace brs
