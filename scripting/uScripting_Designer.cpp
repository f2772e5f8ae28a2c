// The form designer: selection with grab handles, moving and sizing by mouse, deleting, the clipboard as
// form-stream bytes, the alignment, sizing and tab-order dialogs and the display settings of the surface.
#include "uScripting.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "scripting/forms/FormStream.h"
#include "scripting/forms/MenuControls.h"
#include "scripting/forms/SSEventSaver.h"
#include "scripting/ukvScripter.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSpinBox>
#include <QToolTip>
#include <QVBoxLayout>

namespace brs::script {

// Sees every event of the application while the designer is active and hands those of the surface to it.
class TDesignerFilter : public QObject {
public:
    explicit TDesignerFilter(TFormDesigner* designer) : FDesigner(designer) {}
    // A true result stops the event before the watched widget sees it.
    bool eventFilter(QObject* watched, QEvent* event) override { return FDesigner->Filter(watched, event); }

private:
    // Not owned. It is the other way round: the designer creates this filter in SetActive(true)
    // and deletes it in SetActive(false).
    TFormDesigner* FDesigner;
};

BRS_PUBLISHED(TFormDesigner)

TFormDesigner::TFormDesigner(TComponent* AOwner) : TComponent(AOwner) {}

// Takes the filter off the application, which would otherwise go on calling a designer that no
// longer exists.
TFormDesigner::~TFormDesigner() { SetActive(false); }

void TFormDesigner::SetActive(bool Value)
{
    // A repeated call changes nothing, so there is at most one filter installed.
    if (Value == FActive) return;
    FActive = Value;
    if (Value) {
        FFilter = new TDesignerFilter(this);
        // Installed on the application, the filter sees events before the widgets do, including
        // those for widgets added to the surface later.
        qApp->installEventFilter(FFilter);
    } else {
        // Qt drops a deleted object from the event filters by itself, so no removal call is
        // needed.
        delete FFilter;
        FFilter = nullptr;
        Placing = false;
        // Emptied before Update below, which deletes the handles and, with the designer inactive,
        // makes no new ones.
        FSelection.clear();
        FDrag = {};
    }
    if (Form) Form->DesignerActivated(Value);
    Update();
}

QPoint TFormDesigner::Snap(QPoint p) const
{
    if (!SnapToGrid || GridSize <= 1) return p;
    // Rounds down to the grid line on both sides of zero. With a grid of 8, 13 gives 8 and -3
    // gives -((3 + 7) / 8 * 8) = -8; plain integer division would take -3 to 0 and make the cell
    // around zero twice as wide.
    const auto down = [g = GridSize](int v) { return v >= 0 ? v / g * g : -((-v + g - 1) / g * g); };
    return {down(p.x()), down(p.y())};
}

// ---- Selection ------------------------------------------------------------------------------------------------

std::vector<TComponent*> TFormDesigner::Selection() const
{
    std::vector<TComponent*> live;
    // The entries are references that yield null once their component is gone, so callers get live
    // components in the order they were selected.
    for (const TComponentRef<TComponent>& ref : FSelection)
        if (TComponent* c = ref.Get()) live.push_back(c);
    return live;
}

TComponent* TFormDesigner::Selected() const
{
    // The first selected component is the leading one: AlignSelection lines the others up with it.
    const std::vector<TComponent*> live = Selection();
    return live.empty() ? nullptr : live.front();
}

bool TFormDesigner::HasSelection() const
{
    // The form itself being selected counts as no selection, since it can be neither deleted nor
    // copied from here.
    for (TComponent* c : Selection())
        if (c != Form) return true;
    return false;
}

void TFormDesigner::Select(TComponent* Component)
{
    // A component that may not be edited leaves the present selection as it was.
    if (Component && OnComponentEditable && !OnComponentEditable(Component)) return;
    FSelection.clear();
    // Null empties the selection, and the handler below is then called with null as well.
    if (Component) {
        TComponentRef<TComponent> ref;
        ref.Set(Component);
        FSelection.push_back(ref);
    }
    if (OnSelectControl) OnSelectControl(Component);
    Changed();
}

void TFormDesigner::ToggleSelection(TComponent* Component)
{
    // The form is not combined with components: toggling it, or null, becomes a plain Select.
    if (!Component || Component == Form) return Select(Component);
    if (OnComponentEditable && !OnComponentEditable(Component)) return;
    std::vector<TComponent*> live = Selection();
    // The form drops out as soon as a component joins the selection.
    std::erase(live, static_cast<TComponent*>(Form));
    const auto at = std::find(live.begin(), live.end(), Component);
    // Order is kept: taking A out of A, B, C makes B the leading one, while a newly added
    // component goes to the end.
    if (at != live.end()) live.erase(at);
    else live.push_back(Component);
    FSelection.clear();
    for (TComponent* c : live) {
        TComponentRef<TComponent> ref;
        ref.Set(c);
        FSelection.push_back(ref);
    }
    // When the last component has been toggled off, the handler is told the form, although the
    // selection itself stays empty.
    if (OnSelectControl) OnSelectControl(Selected() ? Selected() : Form);
    Changed();
}

void TFormDesigner::SelectAll()
{
    if (!Form) return;
    FSelection.clear();
    // Runs over what the form owns, so controls inside containers are selected too, in component
    // order. Menu items are left out because they have no place of their own on the surface.
    for (int i = 0; i < Form->ComponentCount(); ++i) {
        TComponent* c = Form->Component(i);
        if (!IsFormClass(*c) || dynamic_cast<TMenuItem*>(c)) continue;
        if (OnComponentEditable && !OnComponentEditable(c)) continue;
        TComponentRef<TComponent> ref;
        ref.Set(c);
        FSelection.push_back(ref);
    }
    if (OnSelectControl) OnSelectControl(Selected() ? Selected() : Form);
    Changed();
}

void TFormDesigner::Changed()
{
    // The handles are brought up to date before the handler runs.
    ShowGrabs();
    if (OnChange) OnChange();
}

// ---- Deleting -------------------------------------------------------------------------------------------------

namespace {

// The component and, for a control, every control it holds.
void CollectNames(TComponent* c, QSet<QString>& names)
{
    // Lower case, to match the comparison of binding names in DeleteSelection.
    names.insert(c->Name().toLower());
    if (auto* win = dynamic_cast<TWinControl*>(c))
        for (int i = 0; i < win->ControlCount(); ++i) CollectNames(win->Controls(i), names);
    // A menu's items, with their subitems, go with it, so their names are gathered too.
    if (auto* menu = dynamic_cast<TMenu*>(c))
        for (int i = 0; i < menu->Items()->Count(); ++i) CollectNames(menu->Items()->Items(i), names);
    if (auto* item = dynamic_cast<TMenuItem*>(c))
        for (int i = 0; i < item->Count(); ++i) CollectNames(item->Items(i), names);
}

}  // namespace

void TFormDesigner::DeleteSelection()
{
    if (!Form) return;
    // A deleted component takes its event bindings along: a binding left behind would stop every run.
    QSet<QString> gone;
    // The selection is asked for again after each deletion: deleting a panel also deletes the
    // selected buttons on it, and a list taken beforehand would still point to them.
    while (true) {
        TComponent* next = nullptr;
        for (TComponent* c : Selection())
            if (c != Form) {
                next = c;
                break;
            }
        if (!next) break;
        // Names are gathered while the component and its children still exist, and the bindings
        // are cleared only after the loop.
        CollectNames(next, gone);
        // The placeholder is looked up by the component's name, so it has to go first. For a
        // control this is null, which delete accepts.
        delete Form->Placeholder(next);
        delete next;
    }
    if (Form->EventSaver) {
        // Works on a copy, because SetBinding changes the saver's own bindings during the loop.
        const std::vector<TSSEventSaver::TBinding> bindings = Form->EventSaver->Bindings();
        for (const TSSEventSaver::TBinding& b : bindings)
            if (gone.contains(b.Component.toLower())) Form->EventSaver->SetBinding(b.Component, b.Event, QString());
    }
    // The form becomes the selection, which also removes the handles of the deleted controls and
    // raises OnChange.
    Select(Form);
}

// ---- The clipboard --------------------------------------------------------------------------------------------

namespace {

bool Holds(const QSet<TComponent*>& kept, TComponent* c)
{
    // A component stays if it is kept itself, if a control above it is kept, or if it is an item
    // of a kept menu.
    if (kept.contains(c)) return true;
    if (auto* control = dynamic_cast<TControl*>(c))
        for (TControl* p = control->Parent(); p; p = p->Parent())
            if (kept.contains(p)) return true;
    if (auto* item = dynamic_cast<TMenuItem*>(c))
        if (TMenu* menu = item->GetParentMenu(); menu && kept.contains(menu)) return true;
    return false;
}

}  // namespace

QByteArray TFormDesigner::SelectionBytes() const
{
    if (!Form) return {};
    QSet<QString> names;
    // Names link the two forms: the scratch form has different objects, but they carry the names
    // written from the surface.
    for (TComponent* c : Selection())
        if (c != Form) names.insert(c->Name().toLower());
    if (names.isEmpty()) return {};
    // The whole form read into a scratch form, and there everything but the selection taken out.
    TOwnedPtr<TForm> scratch(NewObject<TForm>(nullptr));
    // Going through the stream gives a full copy, so the pruning below never touches the designed
    // form.
    ReadForm(WriteForm(*Form), *scratch);
    QSet<TComponent*> kept;
    for (int i = 0; i < scratch->ComponentCount(); ++i)
        if (names.contains(scratch->Component(i)->Name().toLower())) kept.insert(scratch->Component(i));
    // A selected control on an unselected container is moved up to the scratch form, or deleting
    // the container would take it along. With the container selected too, it stays where it is.
    for (TComponent* c : kept)
        if (auto* control = dynamic_cast<TControl*>(c); control && !Holds(kept, control->Parent()))
            control->SetParent(scratch.get());
    for (int i = scratch->ComponentCount() - 1; i >= 0; --i) {
        // One deletion can remove several components, so the index may lie past the end; such
        // steps are skipped until it is in range again.
        if (i >= scratch->ComponentCount()) continue;
        TComponent* c = scratch->Component(i);
        // Children of a selected container survive although they are not selected themselves, so a
        // panel is copied with its contents.
        if (!Holds(kept, c)) delete c;
    }
    return WriteForm(*scratch);
}

std::vector<TComponent*> TFormDesigner::PasteBytes(const QByteArray& Bytes)
{
    std::vector<TComponent*> added;
    if (!Form) return added;
    TOwnedPtr<TForm> scratch(NewObject<TForm>(nullptr));
    ReadForm(Bytes, *scratch);   // raises on bytes that do not read; the surface is not touched yet
    std::vector<TComponent*> incoming;
    // The list is taken up front because the loop below moves components from the scratch form to
    // the surface form.
    for (int i = 0; i < scratch->ComponentCount(); ++i) incoming.push_back(scratch->Component(i));
    // The scratch form's own scripter and event saver stay behind.
    std::erase_if(incoming, [](TComponent* c) { return dynamic_cast<TatPascalFormScripter*>(c) || dynamic_cast<TSSEventSaver*>(c); });
    for (TComponent* c : incoming) {
        // Asked for before the component joins the form, so its old name does not count as taken.
        // Components already inserted do count: two pasted edits on an empty form become Edit1 and
        // Edit2.
        const QString name = Form->NewComponentName(FormClassName(*c));
        if (name.isEmpty()) {
            qCWarning(lcScriptForms) << "No free name for a pasted" << FormClassName(*c);
            // A component without a name is not inserted and is destroyed with the scratch form.
            continue;
        }
        c->SetName(name);
        Form->InsertComponent(c);
        added.push_back(c);
    }
    // Only controls lying directly on the scratch form need a new parent; nested ones come along
    // inside their containers.
    for (TComponent* c : added)
        if (auto* control = dynamic_cast<TControl*>(c); control && control->Parent() == scratch.get()) {
            control->SetParent(Form);
            control->Widget()->show();
        }
    // Makes placeholders for the pasted non-visual components, when designing is on.
    Form->DesignerActivated(FActive);
    FSelection.clear();
    for (TComponent* c : added) {
        auto* control = dynamic_cast<TControl*>(c);
        // Just the top level is selected. Selecting a panel's children as well would move them a
        // second time when the panel is dragged.
        if ((control && control->Parent() != Form) || dynamic_cast<TMenuItem*>(c)) continue;
        TComponentRef<TComponent> ref;
        ref.Set(c);
        FSelection.push_back(ref);
    }
    if (OnSelectControl) OnSelectControl(Selected() ? Selected() : Form);
    Changed();
    return added;
}

void TFormDesigner::CopyToClipboard()
{
    const QByteArray bytes = SelectionBytes();
    // With nothing to copy, the clipboard keeps what it held.
    if (bytes.isEmpty()) return;
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(ComponentsMimeType), bytes);
    // The clipboard takes ownership of the data object, so it is not deleted here.
    QApplication::clipboard()->setMimeData(data);
}

void TFormDesigner::CutToClipboard()
{
    if (!HasSelection()) return;
    // The copy has to come first, since it is made from the selection that the next call deletes.
    CopyToClipboard();
    DeleteSelection();
}

void TFormDesigner::PasteFromClipboard()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    const QString type = QString::fromLatin1(ComponentsMimeType);
    // Content of another kind, such as text, is ignored without a message.
    if (!data || !data->hasFormat(type)) return;
    try {
        // Bytes that cannot be read raise before anything is inserted, so after the message the
        // surface is as it was.
        PasteBytes(data->data(type));
    } catch (const Exception& e) {
        MessageDlg(QStringLiteral("The clipboard does not hold components that can be pasted: %1").arg(e.Message()), mtError,
                   {mbOK});
    }
}

// ---- Alignment, sizing and tab order --------------------------------------------------------------------------

namespace {

std::vector<TControl*> SelectedControls(const std::vector<TComponent*>& selection, TComponent* form)
{
    // Non-visual components have no bounds and drop out. The form is a control too, so it is
    // excluded by name of the pointer; the selection order is kept.
    std::vector<TControl*> controls;
    for (TComponent* c : selection)
        if (auto* control = dynamic_cast<TControl*>(c); control && c != form) controls.push_back(control);
    return controls;
}

// A group of radio buttons with the first checked; answers the index checked.
QButtonGroup* RadioColumn(QGroupBox* box, const QStringList& captions)
{
    auto* column = new QVBoxLayout(box);
    auto* group = new QButtonGroup(box);
    for (int i = 0; i < captions.size(); ++i) {
        auto* radio = new QRadioButton(captions[i], box);
        radio->setChecked(i == 0);
        // The id is the position in the caption list, and the dialogs pass checkedId straight on
        // as a mode. Reordering captions therefore changes what a choice does.
        group->addButton(radio, i);
        column->addWidget(radio);
    }
    return group;
}

QDialogButtonBox* OkCancel(QDialog& dialog)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return buttons;
}

}  // namespace

void TFormDesigner::AlignSelection(int Horizontal, int Vertical)
{
    const std::vector<TControl*> controls = SelectedControls(Selection(), Form);
    // The first control is the reference the others follow, so at least two are needed.
    if (controls.size() < 2) return;
    const QRect first(controls.front()->Left(), controls.front()->Top(), controls.front()->Width(), controls.front()->Height());
    for (TControl* c : controls) {
        int left = c->Left();
        int top = c->Top();
        if (Horizontal == 1) left = first.left();
        // Centres on the first control: with left 100 and width 80, a control 50 wide goes to 100
        // + 15 = 115.
        if (Horizontal == 2) left = first.left() + (first.width() - c->Width()) / 2;
        // Left plus width is used because QRect::right() is one less. In the same example the
        // control goes to 130 and both end at 180.
        if (Horizontal == 3) left = first.left() + first.width() - c->Width();
        if (Vertical == 1) top = first.top();
        if (Vertical == 2) top = first.top() + (first.height() - c->Height()) / 2;
        if (Vertical == 3) top = first.top() + first.height() - c->Height();
        c->SetBounds(left, top, c->Width(), c->Height());
    }
    Changed();
}

void TFormDesigner::SizeSelection(int WidthMode, int Width, int HeightMode, int Height)
{
    const std::vector<TControl*> controls = SelectedControls(Selection(), Form);
    if (controls.empty()) return;
    // Mode 1 takes the smallest, 2 the largest and 3 the given value: widths of 40, 60 and 90 give
    // 40 or 90. Mode 0 also yields a number, but the loop below then keeps the control's own size.
    const auto pick = [&](int mode, int value, auto get) {
        int result = get(controls.front());
        for (TControl* c : controls) result = mode == 1 ? std::min(result, get(c)) : std::max(result, get(c));
        return mode == 3 ? value : result;
    };
    const int w = pick(WidthMode, Width, [](TControl* c) { return c->Width(); });
    const int h = pick(HeightMode, Height, [](TControl* c) { return c->Height(); });
    for (TControl* c : controls)
        c->SetBounds(c->Left(), c->Top(), WidthMode ? std::max(w, 0) : c->Width(), HeightMode ? std::max(h, 0) : c->Height());
    Changed();
}

void TFormDesigner::ShowAlignmentDialog()
{
    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(QStringLiteral("Alignment"));
    auto* grid = new QGridLayout(&dialog);
    auto* horizontal = new QGroupBox(QStringLiteral("Horizontal"), &dialog);
    auto* vertical = new QGroupBox(QStringLiteral("Vertical"), &dialog);
    // The order of the captions must match the modes 0 to 3 of AlignSelection, as must that of the
    // vertical group.
    QButtonGroup* h = RadioColumn(horizontal, {QStringLiteral("No change"), QStringLiteral("Left sides"),
                                               QStringLiteral("Centers"), QStringLiteral("Right sides")});
    QButtonGroup* v = RadioColumn(vertical, {QStringLiteral("No change"), QStringLiteral("Tops"), QStringLiteral("Centers"),
                                             QStringLiteral("Bottoms")});
    grid->addWidget(horizontal, 0, 0);
    grid->addWidget(vertical, 0, 1);
    grid->addWidget(OkCancel(dialog), 1, 0, 1, 2);
    if (dialog.exec() == QDialog::Accepted) AlignSelection(h->checkedId(), v->checkedId());
}

void TFormDesigner::ShowSizingDialog()
{
    const std::vector<TControl*> controls = SelectedControls(Selection(), Form);
    if (controls.empty()) return;
    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(QStringLiteral("Size"));
    auto* grid = new QGridLayout(&dialog);
    auto* width = new QGroupBox(QStringLiteral("Width"), &dialog);
    auto* height = new QGroupBox(QStringLiteral("Height"), &dialog);
    const QStringList modes{QStringLiteral("No change"), QStringLiteral("Shrink to smallest"), QStringLiteral("Grow to largest"),
                            QStringLiteral("Width:")};
    QButtonGroup* w = RadioColumn(width, modes);
    // The height group shares the first three captions and has its own fourth, so mode 3 means the
    // typed value in both groups.
    QButtonGroup* h = RadioColumn(height, QStringList(modes.mid(0, 3)) << QStringLiteral("Height:"));
    auto* wValue = new QSpinBox(width);
    auto* hValue = new QSpinBox(height);
    wValue->setRange(0, 10000);
    hValue->setRange(0, 10000);
    // The boxes start from the first control's size; a size over 10000 is cut to the range set
    // above.
    wValue->setValue(controls.front()->Width());
    hValue->setValue(controls.front()->Height());
    // The layout exists because RadioColumn made it, so the value box lands below the last radio
    // button.
    width->layout()->addWidget(wValue);
    height->layout()->addWidget(hValue);
    grid->addWidget(width, 0, 0);
    grid->addWidget(height, 0, 1);
    grid->addWidget(OkCancel(dialog), 1, 0, 1, 2);
    if (dialog.exec() == QDialog::Accepted) SizeSelection(w->checkedId(), wValue->value(), h->checkedId(), hValue->value());
}

void TFormDesigner::ShowTabOrderDialog()
{
    // The controls that share the parent of the first selected control, in their tab order.
    const std::vector<TControl*> controls = SelectedControls(Selection(), Form);
    // With no control selected the form's own controls are ordered.
    TWinControl* parent = controls.empty() ? Form : controls.front()->Parent();
    if (!parent) return;
    std::vector<TWinControl*> order;
    // Only windowed controls take part in the tab order, so others are not listed.
    for (int i = 0; i < parent->ControlCount(); ++i)
        if (auto* win = dynamic_cast<TWinControl*>(parent->Controls(i))) order.push_back(win);
    std::stable_sort(order.begin(), order.end(), [](TWinControl* a, TWinControl* b) {
        // Controls with a negative tab order sort last, and the stable sort leaves them in the
        // order their parent holds them.
        const auto key = [](TWinControl* c) { return c->TabOrder() < 0 ? INT_MAX : c->TabOrder(); };
        return key(a) < key(b);
    });
    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(QStringLiteral("Edit Tab Order"));
    auto* grid = new QGridLayout(&dialog);
    auto* list = new QListWidget(&dialog);
    for (TWinControl* c : order) list->addItem(QStringLiteral("%1: %2").arg(c->Name(), FormClassName(*c)));
    list->setCurrentRow(0);
    auto* up = new QPushButton(QStringLiteral("Up"), &dialog);
    auto* down = new QPushButton(QStringLiteral("Down"), &dialog);
    // Moves the current row by one, keeping the list and the order vector in step. From A, B, C,
    // moving A down takes it out and inserts it at 1, giving B, A, C; at either end nothing
    // happens.
    const auto move = [&](int by) {
        const int row = list->currentRow();
        const int to = row + by;
        if (row < 0 || to < 0 || to >= list->count()) return;
        list->insertItem(to, list->takeItem(row));
        std::swap(order[size_t(row)], order[size_t(to)]);
        list->setCurrentRow(to);
    };
    QObject::connect(up, &QPushButton::clicked, &dialog, [&] { move(-1); });
    QObject::connect(down, &QPushButton::clicked, &dialog, [&] { move(1); });
    grid->addWidget(list, 0, 0, 3, 1);
    grid->addWidget(up, 0, 1);
    grid->addWidget(down, 1, 1);
    grid->addWidget(OkCancel(dialog), 3, 0, 1, 2);
    // Until here only the list and the local vector have changed, so Cancel leaves the controls
    // alone.
    if (dialog.exec() != QDialog::Accepted) return;
    // The numbers are dealt out afresh from 0 without gaps, which also replaces negative ones.
    for (size_t i = 0; i < order.size(); ++i) order[i]->SetTabOrder(int(i));
    Changed();
}

// ---- Mouse and painting ---------------------------------------------------------------------------------------

TComponent* TFormDesigner::ComponentAt(QWidget* Clicked) const
{
    QWidget* surface = Form->Widget();
    // A control may consist of several widgets, so the search climbs from the clicked one until a
    // widget belongs to a component or is a placeholder. Empty surface ends at the form.
    for (QWidget* w = Clicked; w; w = w->parentWidget()) {
        for (int i = 0; i < Form->ComponentCount(); ++i) {
            auto* control = dynamic_cast<TControl*>(Form->Component(i));
            if ((control && control->Widget() == w) || Form->Placeholder(Form->Component(i)) == w) return Form->Component(i);
        }
        if (w == surface) break;
    }
    return Form;
}

bool TFormDesigner::Filter(QObject* Watched, QEvent* Event)
{
    const QEvent::Type type = Event->type();
    // The types are sorted out first because each event of the whole application comes through
    // here.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseMove && type != QEvent::ContextMenu && type != QEvent::ToolTip && type != QEvent::Paint &&
        type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    auto* clicked = qobject_cast<QWidget*>(Watched);
    if (!clicked || !Form) return false;
    QWidget* surface = Form->Widget();
    if (type == QEvent::Paint) {
        // The grid is drawn before the surface handles the same paint event; the false below lets
        // that go on, so the surface's own drawing lies over it.
        if (clicked == surface) PaintGrid(surface);
        return false;
    }
    // Dialogs, the palette and other windows keep working normally while designing.
    if (clicked != surface && !surface->isAncestorOf(clicked)) return false;
    // No control's menu, and no typing into the designed controls (nor Escape closing the surface) while designing.
    if (type == QEvent::ContextMenu || type == QEvent::KeyPress || type == QEvent::KeyRelease) return true;
    if (type == QEvent::ToolTip) {
        TComponent* c = ComponentAt(clicked);
        // The designed control's own hint is swallowed even when the component hint is switched
        // off.
        if (FShowComponentHint && c && c != Form)
            QToolTip::showText(static_cast<QHelpEvent*>(Event)->globalPos(),
                               QStringLiteral("%1: %2").arg(c->Name(), FormClassName(*c)), clicked);
        return true;
    }
    // While placing, presses and double clicks go to the form. Releases and moves still go to
    // MouseOnSurface, which does nothing with them as no drag is on.
    if (Placing && OnMessage && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove) return OnMessage(clicked, Event);
    return MouseOnSurface(clicked, Event);
}

bool TFormDesigner::MouseOnSurface(QWidget* Clicked, QEvent* Event)
{
    auto* mouse = static_cast<QMouseEvent*>(Event);
    QWidget* surface = Form->Widget();
    // Surface coordinates are used throughout: the clicked widget itself moves during a drag, so
    // positions relative to it would shift along.
    const QPoint at = Clicked->mapTo(surface, mouse->position().toPoint());
    switch (Event->type()) {
    case QEvent::MouseButtonPress: {
        if (mouse->button() != Qt::LeftButton) return true;
        FDrag = {};
        // ShowGrabs marks its handles with this property; -1 stands for a press on something else,
        // which may change the selection.
        const int grab = Clicked->property("grabIndex").isValid() ? Clicked->property("grabIndex").toInt() : -1;
        if (grab < 0) {
            TComponent* c = ComponentAt(Clicked);
            if (c == Form || !c) Select(Form);
            else if (mouse->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) ToggleSelection(c);
            else if (!std::ranges::count(Selection(), c)) Select(c);
        }
        // Read after the selection may have changed, so a control can be selected and dragged with
        // the same press.
        std::vector<TControl*> controls = SelectedControls(Selection(), Form);
        if (grab >= 0) {
            TControl* owner = nullptr;
            for (TControl* c : controls)
                if (c->Name() == Clicked->property("grabControl").toString()) owner = c;
            // A handle sizes just the control it belongs to, even when several are selected. If
            // that control is not found the list becomes empty and no drag starts.
            controls.assign(owner ? 1 : 0, owner);
        }
        if (controls.empty()) return true;
        FDrag.On = true;
        FDrag.Grab = grab;
        FDrag.Start = at;
        for (TControl* c : controls) {
            TComponentRef<TControl> ref;
            ref.Set(c);
            // The starting bounds are stored so that each move is worked out from the start, and
            // rounding to the grid does not add up. The references allow for a control that goes
            // away during the drag.
            FDrag.Bounds.emplace_back(ref, QRect(c->Left(), c->Top(), c->Width(), c->Height()));
        }
        return true;
    }
    case QEvent::MouseMove: {
        if (!FDrag.On || !(mouse->buttons() & Qt::LeftButton)) return true;
        const QPoint delta = at - FDrag.Start;
        QString hint;
        for (auto& [ref, start] : FDrag.Bounds) {
            TControl* c = ref.Get();
            if (!c) continue;
            QRect r = start;
            if (FDrag.Grab < 0) {
                // The new position is snapped, not the distance: with a grid of 8, left 10 moved
                // by 5 is 15 and lands on 8, so controls off the grid come onto it.
                r.moveTopLeft(Snap(start.topLeft() + delta));
                hint = QStringLiteral("%1, %2").arg(r.left()).arg(r.top());
            } else {
                // Handles: 0 top left, 1 top, 2 top right, 3 right, 4 bottom right, 5 bottom, 6 bottom left, 7 left.
                const int g = FDrag.Grab;
                // The moved edge stops at the opposite one, so a control keeps at least one pixel
                // and does not turn inside out.
                if (g == 0 || g == 6 || g == 7) r.setLeft(std::min(Snap(QPoint(start.left() + delta.x(), 0)).x(), r.right()));
                // QRect::right() is the last pixel inside, so 1 is added before snapping and taken
                // off after. Left 0 and width 20 give right 19; dragged by 6 with a grid of 8, 26
                // snaps to 24, right becomes 23 and the width 24.
                if (g == 2 || g == 3 || g == 4) r.setRight(std::max(Snap(QPoint(start.right() + 1 + delta.x(), 0)).x() - 1, r.left()));
                if (g == 0 || g == 1 || g == 2) r.setTop(std::min(Snap(QPoint(0, start.top() + delta.y())).y(), r.bottom()));
                if (g == 4 || g == 5 || g == 6) r.setBottom(std::max(Snap(QPoint(0, start.bottom() + 1 + delta.y())).y() - 1, r.top()));
                hint = QStringLiteral("%1 x %2").arg(r.width()).arg(r.height());
            }
            c->SetBounds(r.left(), r.top(), r.width(), r.height());
        }
        // Moves the handles along without raising OnChange, which waits for the release.
        ShowGrabs();
        if (FShowMoveSizeHint && !hint.isEmpty()) QToolTip::showText(mouse->globalPosition().toPoint(), hint, surface);
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (FDrag.On) {
            // A plain click does not count as a change here; Select has already reported the new
            // selection.
            const bool moved = at != FDrag.Start;
            FDrag = {};
            QToolTip::hideText();
            if (moved) Changed();
        }
        return true;
    default:
        return true;   // a double click does nothing while designing
    }
}

void TFormDesigner::ShowGrabs()
{
    // Where the handles go: eight around each selected control that shows.
    struct TGrab {
        QString Control;
        int Index;
        QRect Bounds;
    };
    std::vector<TGrab> wanted;
    // While inactive there is no surface, nothing is wanted, and handles left over are deleted
    // below.
    QWidget* surface = FActive && Form ? Form->Widget() : nullptr;
    const int size = FGrabSize;
    if (surface)
        for (TControl* c : SelectedControls(Selection(), Form)) {
            QWidget* w = c->Widget();
            // Controls that are hidden, or lie in a hidden container, get no handles.
            if (!w->isVisibleTo(surface)) continue;
            const QRect r(w->mapTo(surface, QPoint(0, 0)), w->size());
            // Clockwise from the top left. This order gives the handle numbers used in
            // MouseOnSurface and for the cursors, so the three must agree.
            const QPoint points[8] = {r.topLeft(), {r.center().x(), r.top()}, r.topRight(), {r.right(), r.center().y()},
                                      r.bottomRight(), {r.center().x(), r.bottom()}, r.bottomLeft(), {r.left(), r.center().y()}};
            // Centred on the point: with a size of 6, a handle for x = 100 starts at 97.
            for (int i = 0; i < 8; ++i) wanted.push_back({c->Name(), i, QRect(points[i].x() - size / 2, points[i].y() - size / 2, size, size)});
        }
    // The handles of a drag in progress are moved, not made again: one of them may hold the mouse.
    const bool reuse = wanted.size() == FGrabs.size() && std::ranges::all_of(FGrabs, [](const QPointer<QWidget>& g) { return !g.isNull(); });
    if (!reuse) {
        // Handles already destroyed have become null in their QPointer, which delete accepts.
        for (QWidget* grab : FGrabs) delete grab;
        FGrabs.clear();
    }
    const QString style = QStringLiteral("background: %1; border: 1px solid %2;")
                              .arg(WidgetColor(FNormalGrabFill).name(), WidgetColor(FNormalGrabBorder).name());
    static const Qt::CursorShape cursors[8] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor,
                                               Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor};
    for (size_t n = 0; n < wanted.size(); ++n) {
        const TGrab& g = wanted[n];
        // The handles are children of the surface, not of the control, so a control's edge does
        // not clip them.
        QWidget* grab = reuse ? FGrabs[n].data() : new QWidget(surface);
        grab->setObjectName(QStringLiteral("grab:%1:%2").arg(g.Control).arg(g.Index));
        // Written for reused handles too, since the same number of handles may now serve another
        // control; MouseOnSurface reads both properties.
        grab->setProperty("grabIndex", g.Index);
        grab->setProperty("grabControl", g.Control);
        grab->setGeometry(g.Bounds);
        // Style and cursor are set once. The cursor stays right on reuse because handle n has
        // index n modulo 8 each time, and Update discards the handles when colours change.
        if (!reuse) {
            grab->setAttribute(Qt::WA_StyledBackground);
            grab->setStyleSheet(style);
            grab->setCursor(cursors[g.Index]);
            grab->show();
            FGrabs.push_back(grab);
        }
        // Keeps the handles above controls that were added or shown since.
        grab->raise();
    }
}

void TFormDesigner::PaintGrid(QWidget* Surface)
{
    QPainter painter(Surface);
    if (FDesignerColor != clNone && FDesignerColor != clDefault) painter.fillRect(Surface->rect(), WidgetColor(FDesignerColor));
    // Also guards the loops below, which would not end with a step of 0.
    if (!FDisplayGrid || GridSize < 2) return;
    painter.setPen(FGridColor == clNone || FGridColor == clDefault ? Surface->palette().color(QPalette::WindowText)
                                                                  : WidgetColor(FGridColor));
    // The dots lie on multiples of GridSize from the top left corner, the same points Snap rounds
    // to.
    for (int y = 0; y < Surface->height(); y += GridSize)
        for (int x = 0; x < Surface->width(); x += GridSize) painter.drawPoint(x, y);
}

void TFormDesigner::Update()
{
    if (!Form) return;
    // Adds placeholders that are missing, as after ShowNonVisual has been switched on; the loop
    // below then shows or hides the existing ones.
    if (FActive) Form->DesignerActivated(true);
    QWidget* surface = Form->Widget();
    // Placeholders follow ShowNonVisual.
    for (QWidget* w : surface->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->objectName().startsWith(QStringLiteral("placeholder:"))) w->setVisible(FShowNonVisual && FActive);
    // New colours and sizes: the handles are made afresh.
    for (QWidget* grab : FGrabs) delete grab;
    FGrabs.clear();
    ShowGrabs();
    // Asks for a repaint, which comes back through Filter and draws the grid with the new
    // settings.
    surface->update();
}

}  // namespace brs::script
