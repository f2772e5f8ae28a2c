/*
 * FSlots holds label GUIDs while the fields show names, and the two are kept in step through
 * FCurrent, the slot that the last edit or search was for. Typing sets FCurrent and starts the
 * timer; its step clears the slot, takes the first matching label or falls back to the search
 * dialog. Both ways of finding a label end in TakeLabel, which writes the name and the GUID
 * together. Text set by the dialog itself is hidden from this path by FLoading.
 */
#include "dialogHotkeyLabels.h"

#include "shell/labels/dialogFindtext.h"
#include "shell/labels/dialogSelectCatalogProp.h"
#include "shell/labels/uLabelCommands.h"

#include "catalog/uCatalog.h"
#include "foundation/base/SysUtils.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/gui/omPublic_translateform.h"
#include "foundation/settings/omPublic_translate.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace brs {

namespace {

QString Tr(const char* Text) { return TranslateText(QString::fromUtf8(Text)); }

// "Starts With" and "Contains" of the label search.
constexpr int StartsWith = 4;
constexpr int Contains = 2;

}  // namespace

// The slots start as twelve empty strings, so they can be indexed even if SetSlots is never
// called.
TdlgHotkeyLabels::TdlgHotkeyLabels(QWidget* Owner)
    : TCorvitForm(Owner, QString(), false, Qt::Dialog), FSlots(SlotCount, QString())
{
    setObjectName(QStringLiteral("dlgHotkeyLabels"));
    setWindowTitle(QStringLiteral("Hot keys definition..."));
    SetFormPosition(this, poScreenCenter);
    auto* info = new QLabel(this);
    info->setObjectName(QStringLiteral("HTMLabel1"));
    info->setWordWrap(true);
    info->setAlignment(Qt::AlignCenter);
    info->setTextFormat(Qt::RichText);
    info->setText(QStringLiteral(
        "<font color=\"green\">Here you can assign different catalog labels to keyboard shortcuts. These "
        "assignments will be stored for future use and enables you to quickly assign catalog labels to the "
        "selected image.</font>"));
    HTMLabel1 = info;

    auto* rows = new QGridLayout;
    // Row i serves Ctrl+F(i+1): i = 0 is Ctrl+F1 and i = 11 is Ctrl+F12. The handlers capture i by
    // value, so each keeps its own row.
    for (int i = 0; i < SlotCount; ++i) {
        auto* key = new QLabel(QStringLiteral("Ctrl+F%1").arg(i + 1), this);
        key->setObjectName(QStringLiteral("lblHot%1").arg(i + 1));
        QLineEdit* field = dfHotProp[i] = new QLineEdit(this);
        field->setObjectName(QStringLiteral("dfHotProp%1").arg(i + 1));
        field->setProperty("Tag", i);
        key->setBuddy(field);
        QToolButton* search = pbSearch[i] = new QToolButton(this);
        search->setObjectName(QStringLiteral("pbSearch%1").arg(i + 1));
        search->setAutoRaise(true);
        search->setText(QStringLiteral("..."));
        search->setToolTip(QStringLiteral("search label..."));
        rows->addWidget(key, i, 0);
        rows->addWidget(field, i, 1);
        rows->addWidget(search, i, 2);
        connect(field, &QLineEdit::textChanged, this, [this, i] { FieldChanged(i); });
        connect(search, &QToolButton::clicked, this, [this, i] { RunReported([this, i] { Search(i); }); });
    }
    // Leaving the first field completes it at once.
    connect(dfHotProp[0], &QLineEdit::editingFinished, this, [this] {
        // With the timer idle there is no edit waiting, and leaving the field does nothing. The
        // timer is created further down, which is fine because the handler reads the member when
        // it runs.
        if (FCurrent >= 0 && timHotSearch->isActive()) RunReported([this] { timHotSearchTimer(); });
    });

    timHotSearch = new QTimer(this);
    timHotSearch->setObjectName(QStringLiteral("timHotSearch"));
    timHotSearch->setSingleShot(true);
    timHotSearch->setInterval(600);
    connect(timHotSearch, &QTimer::timeout, this, [this] { RunReported([this] { timHotSearchTimer(); }); });

    QHBoxLayout* buttons = NewButtonRow(this, OKBtn, "OKBtn", CancelBtn, "CancelBtn");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(HTMLabel1);
    layout->addLayout(rows);
    layout->addLayout(buttons);
    TranslateForm(this);
}

TdlgHotkeyLabels::~TdlgHotkeyLabels() = default;

void TdlgHotkeyLabels::SetSlots(const QStringList& Value)
{
    // A list of 15 keeps its first 12 entries; one of 3 keeps them and gains 9 empty ones.
    FSlots = Value.mid(0, SlotCount);
    while (FSlots.size() < SlotCount) FSlots << QString();
}

void TdlgHotkeyLabels::showEvent(QShowEvent* Event)
{
    TCorvitForm::showEvent(Event);
    // Fields are filled at each show, so text typed earlier but never turned into a label is
    // replaced by the slot's name.
    LoadFields();
}

void TdlgHotkeyLabels::SetFieldText(int Slot, const QString& Text)
{
    // setText emits textChanged at once, and without the flag FieldChanged would take it for
    // typing and start a completion. The earlier value is put back instead of false, so a call
    // made while already loading does not end that state.
    const bool loading = FLoading;
    FLoading = true;
    dfHotProp[Slot]->setText(Text);
    FLoading = loading;
}

void TdlgHotkeyLabels::LoadFields()
{
    if (!Catalog) {
        Say(Tr("No catalog defined."));
        return;
    }
    for (int i = 0; i < SlotCount; ++i) {
        QString name;
        // A GUID the catalogue does not know gives an empty field, but the slot keeps it; the
        // binding is lost only when the user edits the field or picks another label.
        if (!FSlots[i].isEmpty()) {
            TOwnedPtr<TCatalogItemProp> label(NewObject<TCatalogItemProp>(nullptr));
            if (Catalog->EnumProp(FSlots[i], label.get())) name = label->PropName;
        }
        SetFieldText(i, name);
    }
}

void TdlgHotkeyLabels::FieldChanged(int Slot)
{
    if (FLoading) return;
    FCurrent = Slot;
    // Starting a running timer restarts it: keys at 0, 400 and 800 ms lead to one completion at
    // 1400 ms.
    timHotSearch->start();
}

void TdlgHotkeyLabels::timHotSearchTimer()
{
    // When the first field is left early this runs ahead of the timer, which would otherwise fire
    // again for the same text.
    timHotSearch->stop();
    if (FCurrent < 0 || !Catalog) return;
    const QString text = dfHotProp[FCurrent]->text();
    // An emptied field clears its slot (completing an empty text would bind the first label of all).
    if (text.trimmed().isEmpty()) {
        FSlots[FCurrent].clear();
        return;
    }
    TOwnedPtr<TCatalogItemProps> found(NewObject<TCatalogItemProps>());
    // One result is enough, as the first match is taken. With no match the search dialog opens
    // with the typed text, looking for names that contain it.
    Catalog->FindPropsByName(text, found.get(), QString(), StartsWith, false, 1);
    if (found->Count() > 0)
        TakeLabel(found->Items(0));
    else
        Search(FCurrent);
}

void TdlgHotkeyLabels::Search(int Slot)
{
    // TakeLabel writes to FCurrent, so it must name this row even when the last edit was in
    // another.
    FCurrent = Slot;
    if (!Catalog) return;
    std::unique_ptr<TdlgFindText> dialog(NewForm<TdlgFindText>(this));
    dialog->SetSearchStyle(Contains);
    dialog->SetSearchText(dfHotProp[Slot]->text());
    const int result = ExecFindText ? ExecFindText(dialog.get()) : dialog->exec();
    const QString text = dialog->GetSearchText();
    // Cancelling or confirming an empty text leaves field and slot as they were.
    if (result != QDialog::Accepted || text.isEmpty()) return;
    TOwnedPtr<TCatalogItemProps> found(NewObject<TCatalogItemProps>());
    Catalog->FindPropsByName(text, found.get(), QString(), dialog->GetSearchStyle(), false, 50);
    if (found->Count() == 0) {
        // The text goes into a message that may be shown as rich text, so signs such as & and <
        // are escaped.
        Say(Format(Tr("No item available that matches %s."), {text.toHtmlEscaped()}));
    } else if (found->Count() == 1) {
        SayOnce(QStringLiteral("foundCatItem"),
                Format(Tr("Found item %s."), {found->Items(0)->PropName.toHtmlEscaped()}));
        TakeLabel(found->Items(0));
    } else {
        SayOnce(QStringLiteral("foundCatItem2"), Format(Tr("Found %s items."), {QString::number(found->Count())}));
        std::unique_ptr<TdlgSelectCatalogProp> chooser(NewForm<TdlgSelectCatalogProp>(this));
        chooser->Catalog = Catalog;
        // The chooser borrows the list. As found is declared earlier it is destroyed later, and
        // the label chosen is still valid when TakeLabel reads it.
        chooser->Props = found.get();
        chooser->FillList();
        const int chosen = ExecSelectProp ? ExecSelectProp(chooser.get()) : chooser->exec();
        if (chosen == QDialog::Accepted && chooser->SelectedProp()) TakeLabel(chooser->SelectedProp());
    }
}

void TdlgHotkeyLabels::TakeLabel(TCatalogItemProp* Label)
{
    if (FCurrent < 0 || !Label) return;
    SetFieldText(FCurrent, Label->PropName);
    // The GUID is stored rather than the name, so LoadFields shows the label's current name after
    // it has been renamed.
    FSlots[FCurrent] = Label->GUID();
}

}  // namespace brs
