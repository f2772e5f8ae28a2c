// The viewer's sorting and view styles: images are sorted inside the collection itself (the collection's
// order is the list's order), key and direction are kept in the collection, and so is the view style.
#include "ufCollectionViewer.h"

#include "foundation/settings/omPublic_translate.h"

#include <QItemSelectionModel>
#include <QStackedWidget>

namespace brs {

namespace {

constexpr std::array<TCollectionSort, vcColumnCount> ColumnKeys = {
    csImageName, csDate, csSize, csImageSize, csLocation, csPhotoDate, csRating, csCataloged, csFileName};

}  // namespace

TCollectionSort TfraCollectionViewer::ColumnSortKey(int Column)
{
    return Column >= 0 && Column < vcColumnCount ? ColumnKeys[static_cast<size_t>(Column)] : csNone;
}

QString TfraCollectionViewer::SortProperty(TCollectionSort Key)
{
    switch (Key) {
    case csImageName: return QStringLiteral("ImageName");
    case csDate: return QStringLiteral("FileStamp");
    case csSize: return QStringLiteral("FileSize");
    case csImageSize: return QStringLiteral("ImageSize");
    case csLocation: return QStringLiteral("FileNamePath");
    case csPhotoDate: return QStringLiteral("PhotoDate");
    case csRating: return QStringLiteral("__Rating");
    case csCataloged: return QStringLiteral("__Cataloged");
    case csFileName: return QStringLiteral("FileNameOnly");
    default: return QString();
    }
}

bool TfraCollectionViewer::RefusedAsLocked(TImageCollection* Collection)
{
    if (!Collection->Locked()) return false;
    Inform(TranslateText(QStringLiteral("This collection is currently locked.")));
    return true;
}

void TfraCollectionViewer::SortImagesBy(TCollectionSort Key)
{
    TImageCollection* c = CurrentCollection;
    if (!c || RefusedAsLocked(c)) return;
    if (Key != csNone) {
        if (c->LastSort == Key) c->LastSortOrder = c->LastSortOrder == stAscending ? stDescending : stAscending;
        c->Items()->Sort({SortProperty(Key)}, c->LastSortOrder);
        // The marks moved with their images: the selection follows them.
        SyncSelection();
        ListModel->AllChanged();
    }
    SetLastSort(Key);
}

void TfraCollectionViewer::ListView1ColumnClick(int Column)
{
    TImageCollection* c = CurrentCollection;
    if (!c || RefusedAsLocked(c)) return;
    c->LastSort = ColumnSortKey(Column);
    SortSubCollections(nullptr);
}

void TfraCollectionViewer::SortSubCollections(TImageCollection* Collection)
{
    TImageCollection* c = Collection ? Collection : CurrentCollection;
    if (!c) return;
    c->SubFolders()->Sort({QStringLiteral("_UpToParentEntry"), QStringLiteral("CollectionName")}, stAscending);
    if (c == CurrentCollection) {
        SyncSelection();
        ListModel->AllChanged();
    }
    // The image sort again, through the command of the key (which, as the key repeats, reverses it).
    if (c->LastSort != csNone) SortImagesBy(c->LastSort);
}

void TfraCollectionViewer::SetLastSort(TCollectionSort Key)
{
    if (CurrentCollection) {
        CurrentCollection->LastSort = Key;
        if (OnCollectionChanged) OnCollectionChanged(TQtObjectRef::Of(this), CurrentCollection);
    }
    UpdateActions();
}

void TfraCollectionViewer::SetViewStyle(TViewStyle Style)
{
    if (CurrentCollection) {
        CurrentCollection->ViewStyle = Style;
        if (OnCollectionChanged) OnCollectionChanged(TQtObjectRef::Of(this), CurrentCollection);
    }
    UpdateActions();
}

void TfraCollectionViewer::ShowViewStyle(TViewStyle Style)
{
    QAbstractItemView* before = ActiveView();
    const bool focused = before->hasFocus();
    setUpdatesEnabled(false);
    FViewStyle = Style;
    AttachReportRows(Style == vsReport);
    if (Style == vsReport) {
        pnlList->setCurrentWidget(ReportView1);
    } else {
        ListView1->SetViewStyle(Style);
        // A static list takes no drops of its own: the viewer's drag and drop is switched on again.
        ListView1->setDragEnabled(true);
        ListView1->viewport()->setAcceptDrops(true);
        ListView1->setIconSize(Style == vsIcon ? LargeThumbSizer : SmallThumbSizer);
        if (Style == vsIcon && FIconSpacing.isValid())
            ListView1->IconSpacing(FIconSpacing.width(), FIconSpacing.height());
        else if (Style != vsIcon)
            ListView1->setGridSize(QSize());
        pnlList->setCurrentWidget(ListView1);
    }
    setUpdatesEnabled(true);
    if (focused) ActiveView()->setFocus();
    const QModelIndex current = ListView1->selectionModel()->currentIndex();
    if (current.isValid()) ActiveView()->scrollTo(current);
}

void TfraCollectionViewer::AttachReportRows(bool Rows)
{
    QAbstractItemModel* model = Rows ? static_cast<QAbstractItemModel*>(ListModel) : FColumnsOnly;
    if (ReportView1->model() == model) return;
    // Both models have the same columns: the header keeps its sections and their widths.
    QItemSelectionModel* own = ReportView1->selectionModel();
    ReportView1->setModel(model);
    if (own && own != ListView1->selectionModel()) delete own;
    // With the rows, the report view works on the list view's selection model: one selection.
    if (Rows) {
        QItemSelectionModel* made = ReportView1->selectionModel();
        ReportView1->setSelectionModel(ListView1->selectionModel());
        delete made;
    }
}

void TfraCollectionViewer::ShowViewCommand(TViewStyle Style)
{
    ShowViewStyle(Style);
    SetViewStyle(Style);
}

void TfraCollectionViewer::actViewToggleExecute()
{
    switch (FViewStyle) {
    case vsIcon: ShowViewCommand(vsList); break;
    case vsList: ShowViewCommand(vsReport); break;
    default: ShowViewCommand(vsIcon); break;
    }
}

}  // namespace brs
