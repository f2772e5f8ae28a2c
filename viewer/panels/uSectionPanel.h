// TSectionPanel: a column of captioned sections, each holding clickable items (caption, hint, picture,
// enabled) or one control of its own. A section expands and collapses with its arrow, and a double click
// on its caption toggles it. The dynamic range dialog lists its steps in one, and the viewer window's tool
// panels list the viewer's commands grouped by category in them.
#pragma once

#include "foundation/objects/TypInfo.h"

#include <QIcon>
#include <QPointer>
#include <QWidget>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace brs {

class TSectionPanel;

// One clickable entry of a section.
struct TSectionItem {
    QString Caption;
    QString Hint;
    QIcon Picture;
    bool Enabled = true;
    int Tag = 0;  // free for the owner (an action's index, say)
};

// Sender, the section's index and the item's index within it.
using TSectionItemClickEvent = TEvent<void(TPersistent* Sender, int Section, int Item)>;

class TSectionPanel : public QWidget, public TPersistent {
public:
    explicit TSectionPanel(QWidget* Parent = nullptr);
    ~TSectionPanel() override;

    // Adds a section at the end and answers its index.
    int AddSection(const QString& Caption, bool Expanded = true);
    // Adds an item to the section and answers its index within it.
    int AddItem(int Section, const TSectionItem& Item);
    // Puts a control of the caller's below the section's items (the section takes it over).
    void SetSectionControl(int Section, QWidget* Control);
    void Clear();

    int SectionCount() const { return int(FSections.size()); }
    int ItemCount(int Section) const;
    QString SectionCaption(int Section) const;
    const TSectionItem& Item(int Section, int Index) const;
    void SetItemEnabled(int Section, int Index, bool Enabled);
    void SetItemCaption(int Section, int Index, const QString& Caption);
    void SetItemHint(int Section, int Index, const QString& Hint);
    bool SectionVisible(int Section) const;
    void SetSectionVisible(int Section, bool Visible);
    bool Expanded(int Section) const;
    void SetExpanded(int Section, bool Expanded);
    void Toggle(int Section) { SetExpanded(Section, !Expanded(Section)); }
    // Runs the item as a click of the user would (nothing for a disabled item).
    void ClickItem(int Section, int Index);

    // The widgets, for the owner's layout and for tests: the section's caption bar and the item's button.
    QWidget* SectionHeader(int Section) const;
    QToolButton* ItemButton(int Section, int Index) const;

    TSectionItemClickEvent OnItemClick;
    // After a section expanded or collapsed: Sender and the section's index.
    TEvent<void(TPersistent* Sender, int Section)> OnSectionToggled;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    struct TSection {
        QWidget* Header = nullptr;
        QToolButton* Arrow = nullptr;
        QLabel* Caption = nullptr;
        QWidget* Body = nullptr;
        QVBoxLayout* BodyLayout = nullptr;
        std::vector<TSectionItem> Items;
        std::vector<QToolButton*> Buttons;
        QPointer<QWidget> Control;
        bool Expanded = true;
        bool Visible = true;
    };
    void CheckSection(int Section) const;
    void CheckItem(int Section, int Index) const;
    void UpdateButton(int Section, int Index);

    QVBoxLayout* FLayout = nullptr;
    std::vector<TSection> FSections;
};

}  // namespace brs
