/*
 * Shows an image's XMP packet as one tab of editors per schema group and a tree on a last tab, and
 * loads and saves that packet. Schema items are bound to params of the packet, and each group page
 * creates its editors from those params. Editors and bindings must therefore be dropped before the
 * packet is read again, and the items bound anew before pages are built. An edit in the tree only
 * discards the pages' editors; a page builds them again when its tab is opened. Open frames are
 * listed so that they can be bound again after XMPModel is replaced.
 */
#include "ufImageMetaInfo.h"

#include "imaging/core/EnMisc.h"
#include "editors/params/uMacroParamEditorHandler.h"
#include "foundation/gui/omPublic_translateform.h"
#include "foundation/settings/omPublic_translate.h"
#include "metadata/uXMP.h"
#include "metadata/uXMP_schema.h"
#include "model/uImageSave.h"
#include "model/uWallSched_ImageItem.h"
#include "ufXMPTree.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QResizeEvent>
#include <QLoggingCategory>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <memory>

namespace brs::editors {

namespace {

Q_LOGGING_CATEGORY(lcMetaInfo, "brs.editors.metainfo")

using namespace macros;

// The frames open now, for the rebinding after XMPModel is replaced (GUI thread only).
QList<TfraImageMetaInfo*>& OpenFrames()
{
    static QList<TfraImageMetaInfo*> frames;
    return frames;
}

// The param and, through its structure members, everything below it shown as labels.
void MakeReadOnly(TMacroParam* Param)
{
    QList<TMacroParam*> pending{Param};
    while (!pending.isEmpty()) {
        TMacroParam* param = pending.takeLast();
        param->EditType = etLabel;
        // A param without members ends its branch here.
        if (const TMacroParams* members = param->CustomParamsIfAny())
            for (int i = 0; i < members->Count(); ++i) pending << members->Items(i);
    }
}

// The param takes the definition of the mapped one and keeps its content, read under the mapped types.
void TakeDefinition(TMacroParam* Param, TMacroParam* Mapped)
{
    // The copy is taken before CleanAssignParam works on Param; AssignContent then puts the
    // content back from it.
    std::unique_ptr<TMacroParam> content(NewObject<TMacroParam>(nullptr));
    content->Assign(Param);
    content->ParamType = Mapped->ParamType;
    content->DataType = Mapped->DataType;
    Param->CleanAssignParam(Mapped);
    Param->AssignContent(content.get());
}

// A widget hidden for the life of a scope and shown again (when it was shown) however the scope ends.
class THiddenWhile {
public:
    // The visible state is read in the initializer, before the body hides the widget. isHidden()
    // is used because it stays false for a widget whose parent is merely not shown yet; such a
    // widget is shown again and appears with its parent.
    explicit THiddenWhile(QWidget* Widget) : FWidget(Widget), FVisible(!Widget->isHidden()) { FWidget->hide(); }
    ~THiddenWhile()
    {
        if (FVisible) FWidget->show();
    }
    THiddenWhile(const THiddenWhile&) = delete;
    THiddenWhile& operator=(const THiddenWhile&) = delete;

private:
    QWidget* FWidget;
    bool FVisible;
};

}  // namespace

TfraImageMetaInfo::TfraImageMetaInfo(QWidget* Parent)
    : QWidget(Parent),
      FMetaSchema(NewObject<TMetaSchemaModel>()),
      FXMP(NewObject<TXMP>(true)),
      FImageItem(NewObject<TImageItem>(nullptr)),
      FHandler(new TMacroParamEditorHandler(this))
{
    setObjectName(QStringLiteral("fraImageMetaInfo"));
    FMetaSchema->UseNotification = false;
    // FHandler gets no target component in this code. It holds the settings for the page handlers:
    // FillGroupPage copies ShowAlternatives and passes edits on to its OnEdited.
    FHandler->ShowAlternatives = false;
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setUsesScrollButtons(true);
    tsAdvanced = new QWidget;
    tsAdvanced->setObjectName(QStringLiteral("tsAdvanced"));
    fraXMPTree = new TfraXMPTree(tsAdvanced);
    auto* advancedLayout = new QVBoxLayout(tsAdvanced);
    advancedLayout->setContentsMargins(0, 0, 0, 0);
    advancedLayout->addWidget(fraXMPTree);
    PageControl1->addTab(tsAdvanced, QStringLiteral("XMP Advanced"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PageControl1);
    TranslateForm(this);

    fraXMPTree->SetXMP(FXMP);
    fraXMPTree->SetOnAfterEdit([this](TMacroParam* Param) { AfterTreeEdit(Param); });
    fraXMPTree->SetOnAfterDelete([this](TMacroParam* Param) { AfterTreeDelete(Param); });
    // Connected after the first tab was added, so the page change caused by that addTab does not
    // reach the handler during construction.
    connect(PageControl1, &QTabWidget::currentChanged, this, &TfraImageMetaInfo::PageControl1Change);
    OpenFrames() << this;
    TfraImageMetaInfo::LoadSchema();
}

TfraImageMetaInfo::~TfraImageMetaInfo()
{
    // Off the list first, so that XMPModelReplaced cannot reach a frame that is being taken apart.
    OpenFrames().removeOne(this);
    // The editors and the tree go before the packet they show; the pages' removal is no page change.
    disconnect(PageControl1, nullptr, this, nullptr);
    // Takes the pages and the tree on tsAdvanced with it, as they are its children.
    delete PageControl1;
    PageControl1 = nullptr;
    Free(FXMP);
    Free(FImageItem);
    Free(FMetaSchema);
}

void TfraImageMetaInfo::LoadSchema()
{
    if (QFileInfo::exists(MetaSchemaEditFile)) {
        // Read into a model of its own first: a damaged file leaves no half-read groups behind.
        TOwnedPtr<TMetaSchemaModel> loaded(NewObject<TMetaSchemaModel>());
        loaded->UseNotification = false;
        try {
            loaded->Load(MetaSchemaEditFile, true);
            FMetaSchema->SetGroups(loaded->Groups());
            return;
        } catch (const Exception& e) {
            qCWarning(lcMetaInfo) << "The editor schema" << MetaSchemaEditFile
                                  << "cannot be read; the default groups are used:" << e.Message();
        }
    }
    // Reached when the file does not exist or reading it threw an Exception; a successful read has
    // already returned.
    FMetaSchema->Initialize();
}

void TfraImageMetaInfo::BindSchemaItems()
{
    TMetaSchemaGroups* groups = FMetaSchema->Groups();
    for (int g = 0; g < groups->Count(); ++g) {
        TMetaSchemaItems* items = groups->Items(g)->Items();
        for (int i = 0; i < items->Count(); ++i) {
            TMetaSchemaItem* item = items->Items(i);
            // The param from the last binding. The mapped definition is taken only when the item
            // now gets a different param; DropEditors clears the item's param, so after a reload
            // it is taken again.
            TMacroParam* before = static_cast<TMacroParam*>(item->Param.Get());
            // A field the packet lacks is added for its editor only: it writes nothing until the user sets it.
            const bool lacking = !FXMP->XMPDesign()->Params()->FindCommand(item->MetaProperty, true);
            // Must follow the lookup above: once the property has been added it would be found,
            // and lacking would be false.
            item->Param = FXMP->AddPropertyToDesign(item->MetaProperty);
            // Looked up only while the item has no mapped param; XMPModelReplaced clears it to
            // force a new lookup.
            if (!FXMP->UseXMPModel && !item->MappedParam.Get()) {
                const TXMPModelReadLock lock;
                item->MappedParam = XMPModel ? XMPModel->FindCommand(item->MetaProperty, true) : nullptr;
            }
            TMacroParam* param = static_cast<TMacroParam*>(item->Param.Get());
            if (!param) continue;
            if (item->MappedParam.Get() && param != before) TakeDefinition(param, static_cast<TMacroParam*>(item->MappedParam.Get()));
            // A blank caption or description in the schema leaves the param's own text in place.
            if (!item->Caption.trimmed().isEmpty()) param->ParamName = item->Caption;
            if (!item->Description.trimmed().isEmpty()) param->Description = item->Description;
            if (item->IsReadOnly) MakeReadOnly(param);
            if (lacking) FXMP->MarkUnsetField(param);
        }
    }
}

void TfraImageMetaInfo::FreeEditors(TMetaGroupPage* Page)
{
    if (!Page->Box) return;
    delete Page->Box;  // with its handler
    // Both pointers are cleared because other methods test them: DropEditors skips a page without
    // Box, RefreshEditors one without Editors. NeedsRebuild is left to the caller.
    Page->Box = nullptr;
    Page->Editors = nullptr;
}

void TfraImageMetaInfo::DropEditors()
{
    for (int i = 0; i < PageControl1->count(); ++i) {
        auto* page = qobject_cast<TMetaGroupPage*>(PageControl1->widget(i));
        if (!page || !page->Box) continue;
        FreeEditors(page);
        page->NeedsRebuild = true;
    }
    TMetaSchemaGroups* groups = FMetaSchema->Groups();
    for (int g = 0; g < groups->Count(); ++g) {
        TMetaSchemaItems* items = groups->Items(g)->Items();
        // The items must not keep pointing at params that the coming load may replace.
        // BindSchemaItems sets them again.
        for (int i = 0; i < items->Count(); ++i) items->Items(i)->Param = nullptr;
    }
}

// Returns true only when there were user edits and they were put back into the freshly read
// packet. Without a file name nothing is read, and the frame is just bound to the packet as it
// stands.
bool TfraImageMetaInfo::LoadImage(bool KeepEdits)
{
    bool kept = false;
    if (!FImageItem->FileName.isEmpty()) {
        if (FImageItem->MediumLoaded()) FImageItem->UpdateFileInfo(true);
        const THourglassScope wait;
        // Nothing may edit the packet's params while it is read again.
        DropEditors();
        fraXMPTree->fraDesigner->setEnabled(false);
        try {
            TXMPEdits edits;
            // Collected before Load, which reads the file into the same packet.
            if (KeepEdits) FXMP->KeepEdits(edits);
            const QString exifFile = FImageItem->ExifFileName();
            FXMP->Load(FImageItem->XMPFileName(), exifFile, FImageItem->CanUpdateExif());
            // Without XMP of its own the packet is filled from the image's metadata file. OnChange
            // then gets nullptr, as no single param was edited.
            if (!FXMP->HasXMP()) {
                FXMP->ImportMeta(exifFile, true, true, true);
                FXMP->RememberAsRead();  // the file's own values, not the user's
                if (OnChange) OnChange(nullptr);
            }
            // Before the items are bound again: a property the user deleted is back as an unset field.
            kept = !edits.IsEmpty();
            if (kept) FXMP->PutEdits(edits);
        } catch (...) {
            fraXMPTree->fraDesigner->setEnabled(true);
            // DropEditors has already removed editors and bindings, so they are restored from
            // whatever the packet now holds before the caller sees the exception.
            Rebind();
            throw;
        }
        fraXMPTree->fraDesigner->setEnabled(true);
    }
    Rebind();
    return kept;
}

void TfraImageMetaInfo::Rebind()
{
    // Has to come first: the pages create editors from the items' params, and an item without one
    // gets no editor.
    BindSchemaItems();
    RebuildPages();
    fraXMPTree->Refresh(nullptr);
    update();
}

// Returns the name of the file written, or an empty string when there is no image, no XMP file
// name, or the write failed. A failure, whether returned as false or thrown as an Exception, is
// logged and not passed on.
QString TfraImageMetaInfo::SaveXMP()
{
    if (FImageItem->FileName.isEmpty()) return QString();
    const QString file = FImageItem->XMPFileName();
    if (file.isEmpty()) return QString();
    QString reason;
    try {
        if (SaveXMPPacket(*FXMP, file, FImageItem->ExifFileName(), FImageItem->CanUpdateExif(), &reason)) return file;
    } catch (const Exception& e) {
        reason = e.Message();
    }
    qCWarning(lcMetaInfo) << "The XMP of" << FImageItem->FileName << "was not written to" << file << ":" << reason;
    return QString();
}

void TfraImageMetaInfo::RebuildPages()
{
    const THiddenWhile hidden(PageControl1);
    // Removing and adding tabs changes the current page; unblocked, each change would run
    // PageControl1Change on a half-built set of pages.
    const QSignalBlocker quiet(PageControl1);
    const int active = PageControl1->currentIndex();
    // Taken out before the loop, which deletes the pages it finds. removeTab itself does not
    // delete the widget, so the tree survives and is added again at the end.
    PageControl1->removeTab(PageControl1->indexOf(tsAdvanced));
    while (PageControl1->count() > 0) {
        QWidget* page = PageControl1->widget(0);
        PageControl1->removeTab(0);
        if (auto* group = qobject_cast<TMetaGroupPage*>(page)) FreeEditors(group);
        delete page;
    }
    TMetaSchemaGroups* groups = FMetaSchema->Groups();
    for (int g = 0; g < groups->Count(); ++g) {
        TMetaSchemaGroup* group = groups->Items(g);
        auto* page = new TMetaGroupPage(group, PageControl1);
        page->setObjectName(QStringLiteral("tsGroup%1").arg(g));
        PageControl1->addTab(page, group->GroupName);
        FillGroupPage(page);
    }
    PageControl1->addTab(tsAdvanced, TranslateText(QStringLiteral("XMP Advanced")));
    // The tab is restored by position, not by group. With three groups the tree is tab 3; if only
    // one group is left, 3 is out of range and the current tab stays.
    if (active >= 0 && active < PageControl1->count()) PageControl1->setCurrentIndex(active);
}

void TfraImageMetaInfo::FillGroupPage(QWidget* Page)
{
    auto* page = qobject_cast<TMetaGroupPage*>(Page);
    if (!page || !page->Group()) return;
    // Makes a second call for the same page possible, as PageControl1Change does for a flagged
    // page.
    FreeEditors(page);
    // A page not shown yet has not had its size: it takes the page control's.
    QSize area = PageControl1->currentWidget() && PageControl1->currentWidget() != page
                     ? PageControl1->currentWidget()->size()
                     : page->size();
    // expandedTo takes the larger value of each dimension. An area of 300x200 in a frame 506 wide
    // becomes 500x200, and with tsAdvanced at 480x350 it ends as 500x350.
    area = area.expandedTo(QSize(width() - 6, 0)).expandedTo(tsAdvanced->size());
    page->resize(area);
    auto* box = page->Box = new QScrollArea(page);
    box->setObjectName(QStringLiteral("sbEditors"));
    box->setFrameShape(QFrame::NoFrame);
    box->setWidgetResizable(false);
    // Kept hidden until the editors are in place, then shown once at the end.
    box->hide();
    box->setGeometry(page->contentsRect());
    // The viewport takes the box's size now, not when the box is first shown: the editors are laid out on it.
    QResizeEvent sized(box->size(), QSize());
    QCoreApplication::sendEvent(box, &sized);
    auto* layout = qobject_cast<QVBoxLayout*>(page->layout());
    // FreeEditors deletes the box but not the page's layout, so a refilled page finds its layout
    // here and uses it again.
    if (!layout) {
        layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(box);
    // Each page has a handler of its own, which stretches the page's editors with its box; it goes with the box.
    auto* editors = page->Editors = new TMacroParamEditorHandler(box);
    editors->ShowAlternatives = FHandler->ShowAlternatives;
    // OnEdited is looked up when an edit happens, not copied now, so a callback given to
    // SetOnChange later also works for pages already built.
    editors->OnEdited = [this](TMacroParam* Param) {
        if (FHandler->OnEdited) FHandler->OnEdited(Param);
    };
    editors->SetOrigin(QPoint(8, 5));
    editors->SetTargetComponent(box);
    editors->Reset();
    TMetaSchemaItems* items = page->Group()->Items();
    for (int i = 0; i < items->Count(); ++i)
        if (auto* param = static_cast<TMacroParam*>(items->Items(i)->Param.Get())) editors->CreateEditor(param);
    box->show();
}

void TfraImageMetaInfo::PageControl1Change(int Index)
{
    // Index is -1 when no tab is left; widget() then returns null and neither branch below runs.
    QWidget* page = PageControl1->widget(Index);
    if (auto* group = qobject_cast<TMetaGroupPage*>(page); group && group->NeedsRebuild) {
        FillGroupPage(group);
        // Cleared after the fill, so a page whose fill throws stays flagged and is tried again
        // when next opened.
        group->NeedsRebuild = false;
    }
    // Edits on the group pages do not refresh the tree in this code, so it catches up when its tab
    // opens and keeps the selected param.
    if (page == tsAdvanced) fraXMPTree->Refresh(fraXMPTree->SelectedParam());
}

// Only discards and flags; PageControl1Change fills a page once it becomes current. An edit in the
// tree is made with the tree's own tab in front, so the group pages are then out of sight.
void TfraImageMetaInfo::InvalidatePages()
{
    const THiddenWhile hidden(PageControl1);
    for (int i = 0; i < PageControl1->count(); ++i) {
        auto* page = qobject_cast<TMetaGroupPage*>(PageControl1->widget(i));
        if (!page) continue;
        page->NeedsRebuild = true;
        FreeEditors(page);
    }
}

void TfraImageMetaInfo::RefreshEditors()
{
    for (int i = 0; i < PageControl1->count(); ++i) {
        auto* page = qobject_cast<TMetaGroupPage*>(PageControl1->widget(i));
        // A page without editors needs no refresh: it creates them from the current params when it
        // is opened.
        if (page && page->Editors) page->Editors->RefreshEditors();
    }
}

void TfraImageMetaInfo::SetOnChange(TChangeEvent Event)
{
    // Copied here before the move below; in the reverse order OnChange would receive the
    // moved-from callback.
    OnChange = Event;
    FHandler->OnEdited = std::move(Event);
}

void TfraImageMetaInfo::AfterTreeEdit(TMacroParam* Param)
{
    InvalidatePages();
    if (OnChange) OnChange(Param);
}

void TfraImageMetaInfo::AfterTreeDelete(TMacroParam* Param)
{
    // An item may still point at the deleted param, so the items are bound again before any page
    // can be refilled. A deleted schema property thereby returns as an unset field, whereas
    // AfterTreeEdit needs no new binding.
    BindSchemaItems();
    InvalidatePages();
    if (OnChange) OnChange(Param);
}

void TfraImageMetaInfo::XMPModelReplaced()
{
    // Each item's MappedParam came from the replaced model and must be cleared, since
    // BindSchemaItems looks up only empty ones. The packet is not read from its file again.
    for (TfraImageMetaInfo* frame : OpenFrames()) {
        TMetaSchemaGroups* groups = frame->FMetaSchema->Groups();
        for (int g = 0; g < groups->Count(); ++g)
            for (int i = 0; i < groups->Items(g)->Items()->Count(); ++i)
                groups->Items(g)->Items()->Items(i)->MappedParam = nullptr;
        frame->fraXMPTree->SetXMP(frame->FXMP);
        frame->Rebind();
    }
}

}  // namespace brs::editors
