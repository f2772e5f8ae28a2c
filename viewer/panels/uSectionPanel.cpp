/*
 * Builds each section from two widgets, a header bar and a body, stacked in one vertical layout
 * that ends in a stretch. Sections and items are only appended and go away only together in Clear,
 * so an index stays valid until then and the click connections can capture it. Each item is kept
 * as data beside its button: the setters change the data and UpdateButton carries it over. Button
 * clicks run through ClickItem to OnItemClick, while the arrow and a double click on the header
 * run through Toggle and SetExpanded to OnSectionToggled.
 */
#include "uSectionPanel.h"

#include "foundation/base/SysUtils.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace brs {

TSectionPanel::TSectionPanel(QWidget* Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("SectionPanel"));
    FLayout = new QVBoxLayout(this);
    FLayout->setContentsMargins(2, 2, 2, 2);
    FLayout->setSpacing(2);
    // The stretch takes up the spare height and so keeps the sections at the top. It must stay the
    // last entry, since AddSection inserts just before it.
    FLayout->addStretch(1);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

TSectionPanel::~TSectionPanel() = default;

void TSectionPanel::CheckSection(int Section) const
{
    // Throws for a bad index, so that callers can convert it to size_t and index the vector
    // afterwards. With three sections, 0 to 2 pass and -1 and 3 throw.
    if (Section < 0 || Section >= SectionCount())
        throw Exception(QStringLiteral("Section index out of bounds (%1)").arg(Section));
}

void TSectionPanel::CheckItem(int Section, int Index) const
{
    // The section is checked first, so a wrong section is reported as such and not as a wrong
    // item.
    CheckSection(Section);
    if (Index < 0 || Index >= ItemCount(Section))
        throw Exception(QStringLiteral("Section item index out of bounds (%1)").arg(Index));
}

int TSectionPanel::AddSection(const QString& Caption, bool Expanded)
{
    TSection s;
    s.Header = new QWidget(this);
    s.Header->setObjectName(QStringLiteral("Section%1").arg(FSections.size()));
    s.Header->setAutoFillBackground(true);
    s.Header->setBackgroundRole(QPalette::Button);
    auto* row = new QHBoxLayout(s.Header);
    row->setContentsMargins(4, 2, 2, 2);
    s.Caption = new QLabel(Caption, s.Header);
    QFont bold = s.Caption->font();
    bold.setBold(true);
    s.Caption->setFont(bold);
    s.Arrow = new QToolButton(s.Header);
    s.Arrow->setAutoRaise(true);
    s.Arrow->setArrowType(Expanded ? Qt::UpArrow : Qt::DownArrow);
    row->addWidget(s.Caption, 1);
    row->addWidget(s.Arrow);
    s.Body = new QWidget(this);
    s.BodyLayout = new QVBoxLayout(s.Body);
    s.BodyLayout->setContentsMargins(8, 0, 2, 4);
    s.BodyLayout->setSpacing(0);
    s.Body->setVisible(Expanded);
    s.Expanded = Expanded;
    s.Header->installEventFilter(this);
    s.Caption->installEventFilter(this);
    // Taken before the section is stored, so it equals the position that push_back gives it below.
    const int index = SectionCount();
    connect(s.Arrow, &QToolButton::clicked, this, [this, index] { Toggle(index); });
    // Before the closing stretch.
    FLayout->insertWidget(FLayout->count() - 1, s.Header);
    FLayout->insertWidget(FLayout->count() - 1, s.Body);
    FSections.push_back(std::move(s));
    return index;
}

int TSectionPanel::AddItem(int Section, const TSectionItem& Item)
{
    CheckSection(Section);
    TSection& s = FSections[size_t(Section)];
    auto* button = new QToolButton(s.Body);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setCursor(Qt::PointingHandCursor);
    const int index = int(s.Items.size());
    connect(button, &QToolButton::clicked, this, [this, Section, index] { ClickItem(Section, index); });
    // Items sit above the section's control.
    s.BodyLayout->insertWidget(index, button);
    s.Items.push_back(Item);
    s.Buttons.push_back(button);
    UpdateButton(Section, index);
    return index;
}

void TSectionPanel::SetSectionControl(int Section, QWidget* Control)
{
    CheckSection(Section);
    TSection& s = FSections[size_t(Section)];
    // The former control is deleted, not handed back, so Control must be a different widget. The
    // QPointer is null if the former one was already destroyed elsewhere. Passing null just
    // removes it.
    if (s.Control) delete s.Control.data();
    s.Control = Control;
    if (Control) {
        Control->setParent(s.Body);
        s.BodyLayout->addWidget(Control);
    }
}

void TSectionPanel::Clear()
{
    for (TSection& s : FSections) {
        // Deleting the header and the body also deletes their children: caption, arrow, buttons
        // and the section's control. The stretch stays in the layout, so sections can be added
        // again, starting from index 0.
        delete s.Header;
        delete s.Body;
    }
    FSections.clear();
}

int TSectionPanel::ItemCount(int Section) const
{
    CheckSection(Section);
    return int(FSections[size_t(Section)].Items.size());
}

QString TSectionPanel::SectionCaption(int Section) const
{
    CheckSection(Section);
    return FSections[size_t(Section)].Caption->text();
}

// The reference points into the section's item vector, so it must not be kept across an AddItem to
// that section or a Clear.
const TSectionItem& TSectionPanel::Item(int Section, int Index) const
{
    CheckItem(Section, Index);
    return FSections[size_t(Section)].Items[size_t(Index)];
}

void TSectionPanel::UpdateButton(int Section, int Index)
{
    // Does not check the indexes; the callers have done so or have just added the item.
    const TSection& s = FSections[size_t(Section)];
    const TSectionItem& item = s.Items[size_t(Index)];
    QToolButton* button = s.Buttons[size_t(Index)];
    // Shown as written: an "&" of the caption is no mnemonic mark.
    button->setText(QString(item.Caption).replace(QLatin1Char('&'), QLatin1String("&&")));
    button->setToolTip(item.Hint);
    button->setIcon(item.Picture);
    button->setEnabled(item.Enabled);
}

void TSectionPanel::SetItemEnabled(int Section, int Index, bool Enabled)
{
    CheckItem(Section, Index);
    FSections[size_t(Section)].Items[size_t(Index)].Enabled = Enabled;
    UpdateButton(Section, Index);
}

void TSectionPanel::SetItemCaption(int Section, int Index, const QString& Caption)
{
    CheckItem(Section, Index);
    FSections[size_t(Section)].Items[size_t(Index)].Caption = Caption;
    UpdateButton(Section, Index);
}

void TSectionPanel::SetItemHint(int Section, int Index, const QString& Hint)
{
    CheckItem(Section, Index);
    FSections[size_t(Section)].Items[size_t(Index)].Hint = Hint;
    UpdateButton(Section, Index);
}

bool TSectionPanel::SectionVisible(int Section) const
{
    CheckSection(Section);
    // The section's own flag, which does not depend on whether the panel itself is on screen.
    return FSections[size_t(Section)].Visible;
}

void TSectionPanel::SetSectionVisible(int Section, bool Visible)
{
    CheckSection(Section);
    TSection& s = FSections[size_t(Section)];
    s.Visible = Visible;
    s.Header->setVisible(Visible);
    // The body shows only if the section is both visible and expanded, so a collapsed section
    // stays collapsed when it is shown again.
    s.Body->setVisible(Visible && s.Expanded);
}

bool TSectionPanel::Expanded(int Section) const
{
    CheckSection(Section);
    return FSections[size_t(Section)].Expanded;
}

void TSectionPanel::SetExpanded(int Section, bool Expanded)
{
    CheckSection(Section);
    TSection& s = FSections[size_t(Section)];
    // Setting the present state changes nothing and raises no OnSectionToggled.
    if (s.Expanded == Expanded) return;
    s.Expanded = Expanded;
    s.Arrow->setArrowType(Expanded ? Qt::UpArrow : Qt::DownArrow);
    // In a hidden section only the flag and the arrow change; the body follows when
    // SetSectionVisible shows the section.
    s.Body->setVisible(s.Visible && Expanded);
    // Called last, so that the handler already finds the new state.
    if (OnSectionToggled) OnSectionToggled(this, Section);
}

void TSectionPanel::ClickItem(int Section, int Index)
{
    CheckItem(Section, Index);
    // A disabled button sends no click, but callers can also come here directly, so the flag is
    // tested again.
    if (!FSections[size_t(Section)].Items[size_t(Index)].Enabled) return;
    if (OnItemClick) OnItemClick(this, Section, Index);
}

QWidget* TSectionPanel::SectionHeader(int Section) const
{
    CheckSection(Section);
    return FSections[size_t(Section)].Header;
}

QToolButton* TSectionPanel::ItemButton(int Section, int Index) const
{
    CheckItem(Section, Index);
    return FSections[size_t(Section)].Buttons[size_t(Index)];
}

bool TSectionPanel::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::MouseButtonDblClick) {
        for (int i = 0; i < SectionCount(); ++i) {
            const TSection& s = FSections[size_t(i)];
            if (Watched == s.Header || Watched == s.Caption) {
                Toggle(i);
                // The double click is used up here. Passed on from the caption label to the
                // header, its parent, it would toggle the section a second time.
                return true;
            }
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

}  // namespace brs
