// TdlgHotkeyLabels, "Hot keys definition...": binds up to twelve catalogue labels to Ctrl+F1 .. Ctrl+F12 of
// the classify manager. Each key has a field where a label's name is typed, completed 600 ms after the last
// key to the first label whose name starts with the text, and a button opening the label search. The dialog
// edits a copy of the caller's twelve label GUIDs; an emptied field clears its slot.
#pragma once

#include "foundation/gui/uCorvitForm.h"

#include <QStringList>

#include <array>
#include <functional>

class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;

namespace brs {

class TCatalog;
class TCatalogItemProp;
class TdlgFindText;
class TdlgSelectCatalogProp;

class TdlgHotkeyLabels : public TCorvitForm {
    Q_OBJECT

public:
    static constexpr int SlotCount = 12;

    explicit TdlgHotkeyLabels(QWidget* Owner = nullptr);
    ~TdlgHotkeyLabels() override;

    // Not owned; set before showing.
    TCatalog* Catalog = nullptr;
    // Exactly twelve GUIDs (entry i for Ctrl+F(i+1)); a list of another length is cut or padded with empty
    // slots.
    QStringList Slots() const { return FSlots; }
    void SetSlots(const QStringList& Value);

    // Fills the fields from the slots ("No catalog defined." without a catalogue).
    void LoadFields();
    // The completion of the current field (the timer's step).
    void timHotSearchTimer();
    // The label search for the field of that slot.
    void Search(int Slot);
    int CurrentSlot() const { return FCurrent; }

    // Run the two search dialogs modally (tests set them; unset: exec()).
    std::function<int(TdlgFindText*)> ExecFindText;
    std::function<int(TdlgSelectCatalogProp*)> ExecSelectProp;

    QWidget* HTMLabel1;
    std::array<QLineEdit*, SlotCount> dfHotProp{};
    std::array<QToolButton*, SlotCount> pbSearch{};
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QTimer* timHotSearch;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void FieldChanged(int Slot);
    void TakeLabel(TCatalogItemProp* Label);
    void SetFieldText(int Slot, const QString& Text);

    QStringList FSlots;
    int FCurrent = -1;
    bool FLoading = false;
};

}  // namespace brs
