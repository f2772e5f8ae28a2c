/*
 * Splits the offered rows of the IPTC tag table between two sorted lists and keeps the names in
 * the selected list as the result. The preselected names decide which list a row starts in. A move
 * between the lists rebuilds SelectedTags from the selected list, so the names then follow its
 * sort order and not the order they were passed in. The dialog fills the lists when it is shown,
 * so the preselection must be set before that, and it rebuilds the names once more on OK.
 */
#include "ufIPTCSelection.h"

#include "foundation/gui/omPublic_translateform.h"
#include "metadata/TagDictionary.h"

#include <QHBoxLayout>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <memory>

namespace brs::editors {

namespace {

// Name and description are tested apart and in any letter case: a row named "skip" is dropped
// whatever its description, and so is a row described as SKIP whatever its name.
bool Offered(const TTagEntry& Entry)
{
    static const QStringList never{QStringLiteral("SKIP"), QStringLiteral("QVOWav"), QStringLiteral("QVOThumb")};
    return !never.contains(Entry.Name, Qt::CaseInsensitive) &&
           Entry.Description.compare(QStringLiteral("SKIP"), Qt::CaseInsensitive) != 0;
}

QListWidget* NewTagList(QWidget* Parent, const char* Name)
{
    auto* list = NewControl<QListWidget>(Parent, Name);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // With sorting on, an added item lands at its place by caption, so a row number says nothing
    // about the order of insertion.
    list->setSortingEnabled(true);
    return list;
}

void AddEntry(QListWidget* List, const TOfferedIPTCTag& Tag)
{
    auto* item = new QListWidgetItem(Tag.Caption);
    item->setData(Qt::UserRole, Tag.Index);
    // The name travels with the item because the list shows only the caption; RebuildSelected
    // reads it back from this role.
    item->setData(Qt::UserRole + 1, Tag.Name);
    List->addItem(item);
}

}  // namespace

QList<TOfferedIPTCTag> OfferedIPTCTags()
{
    QList<TOfferedIPTCTag> tags;
    const std::vector<TTagEntry> entries = IPTCTagEntries();
    // Index counts the dropped rows too: if row 0 is not offered and row 1 is, the first tag
    // returned has Index 1.
    for (int i = 0; i < int(entries.size()); ++i)
        if (Offered(entries[i])) tags << TOfferedIPTCTag{i, entries[i].Name, entries[i].Caption(), entries[i].MaxLength};
    return tags;
}

TfraIPTCSelection::TfraIPTCSelection(QWidget* Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("fraIPTCSelection"));
    lbSelected = NewTagList(this, "lbSelected");
    lbUnselected = NewTagList(this, "lbUnselected");
    pbSelect = NewControl<QPushButton>(this, "pbSelect", QStringLiteral("&Select"));
    pbDeselect = NewControl<QPushButton>(this, "pbDeselect", QStringLiteral("&Deselect"));
    pbSelectAll = NewControl<QPushButton>(this, "pbSelectAll", QStringLiteral("Select &All"));
    pbDeselectAll = NewControl<QPushButton>(this, "pbDeselectAll", QStringLiteral("Deselect A&ll"));

    auto* left = new QVBoxLayout;
    left->addWidget(NewControl<QLabel>(this, "lblSelected", QStringLiteral("Selected IPTC tags")));
    left->addWidget(lbSelected, 1);
    auto* middle = new QVBoxLayout;
    middle->addStretch(1);
    for (QPushButton* b : {pbSelect, pbDeselect, pbSelectAll, pbDeselectAll}) middle->addWidget(b);
    middle->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(NewControl<QLabel>(this, "lblUnselected", QStringLiteral("Unselected IPTC tags")));
    right->addWidget(lbUnselected, 1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(left, 1);
    layout->addLayout(middle);
    layout->addLayout(right, 1);

    connect(pbSelect, &QPushButton::clicked, this, &TfraIPTCSelection::SelectTags);
    connect(pbDeselect, &QPushButton::clicked, this, &TfraIPTCSelection::DeselectTags);
    connect(pbSelectAll, &QPushButton::clicked, this, &TfraIPTCSelection::SelectAll);
    connect(pbDeselectAll, &QPushButton::clicked, this, &TfraIPTCSelection::DeselectAll);
    connect(lbUnselected, &QListWidget::itemDoubleClicked, this, [this] { SelectTags(); });
    connect(lbSelected, &QListWidget::itemDoubleClicked, this, [this] { DeselectTags(); });
    TranslateForm(this);
}

void TfraIPTCSelection::FillLists()
{
    lbSelected->clear();
    lbUnselected->clear();
    const QList<TOfferedIPTCTag> offered = OfferedIPTCTags();
    for (const TOfferedIPTCTag& tag : offered)
        if (!SelectedTags.contains(tag.Name, Qt::CaseInsensitive)) AddEntry(lbUnselected, tag);
    // A preselected name that matches no offered row gets no entry, and it leaves SelectedTags at
    // the next rebuild.
    for (const QString& name : SelectedTags)
        for (const TOfferedIPTCTag& tag : offered)
            if (tag.Name.compare(name, Qt::CaseInsensitive) == 0) {
                AddEntry(lbSelected, tag);
                break;
            }
    UpdateButtons();
}

void TfraIPTCSelection::Move(QListWidget* From, QListWidget* To)
{
    int first = -1;
    // Bottom to top, because taking a row shifts those below it. The last value stored in first is
    // therefore the topmost moved row.
    for (int i = From->count() - 1; i >= 0; --i) {
        if (!From->item(i)->isSelected()) continue;
        first = i;
        // takeItem gives up ownership of the item and addItem passes it to the other list, so
        // nothing is copied or deleted.
        QListWidgetItem* item = From->takeItem(i);
        item->setSelected(false);
        To->addItem(item);
    }
    RebuildSelected();
    From->setFocus();
    From->clearSelection();
    if (From->count() > 0) {
        // Selects the row that moved up into the gap. Rows 1 and 3 of five moved: first is 1,
        // three remain, row 1 is taken. Rows 3 and 4 moved: min(3, 2) gives the new last row. With
        // nothing moved, row 0 is taken.
        const int at = first < 0 ? 0 : std::min(first, From->count() - 1);
        From->setCurrentRow(at);
        From->item(at)->setSelected(true);
    }
    UpdateButtons();
}

void TfraIPTCSelection::SelectTags() { Move(lbUnselected, lbSelected); }
void TfraIPTCSelection::DeselectTags() { Move(lbSelected, lbUnselected); }

void TfraIPTCSelection::SelectAll()
{
    lbUnselected->selectAll();
    SelectTags();
}

void TfraIPTCSelection::DeselectAll()
{
    lbSelected->selectAll();
    DeselectTags();
}

void TfraIPTCSelection::RebuildSelected()
{
    SelectedTags.clear();
    for (int i = 0; i < lbSelected->count(); ++i) SelectedTags << lbSelected->item(i)->data(Qt::UserRole + 1).toString();
}

void TfraIPTCSelection::UpdateButtons()
{
    // Enabled by the number of rows and not by the selection: a click with nothing selected moves
    // nothing and selects row 0.
    pbSelect->setEnabled(lbUnselected->count() > 0);
    pbSelectAll->setEnabled(lbUnselected->count() > 0);
    pbDeselect->setEnabled(lbSelected->count() > 0);
    pbDeselectAll->setEnabled(lbSelected->count() > 0);
}

TdlgIPTCTagSelection::TdlgIPTCTagSelection(QWidget* Owner)
    : TSettingsDialog(Owner, "dlgIPTCTagSelection", "Select IPTC Tags...")
{
    fraIPTCSelection = new TfraIPTCSelection(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fraIPTCSelection, 1);
    layout->addWidget(Buttons());
    resize(520, 400);
    FinishCreate();
}

void TdlgIPTCTagSelection::showEvent(QShowEvent* Event)
{
    TSettingsDialog::showEvent(Event);
    // A spontaneous show comes from the window system, for example on restoring a minimized
    // window; filling again then would lose the highlighted rows.
    if (!Event->spontaneous()) fraIPTCSelection->FillLists();
}

void TdlgIPTCTagSelection::OkBtnClick()
{
    // Needed even when nothing was moved: SelectedTags then still holds the caller's order and any
    // names the table does not offer.
    fraIPTCSelection->RebuildSelected();
    TSettingsDialog::OkBtnClick();
}

bool AskIPTCTags(QWidget* Owner, const QStringList& Preselected, QStringList& Chosen)
{
    std::unique_ptr<TdlgIPTCTagSelection> dialog(NewForm<TdlgIPTCTagSelection>(Owner));
    dialog->GetSelectedTags() = Preselected;
    // Chosen is left as it was on Cancel.
    if (dialog->exec() != mrOk) return false;
    Chosen = dialog->GetSelectedTags();
    return true;
}

}  // namespace brs::editors
