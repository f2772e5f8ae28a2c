/*
 * Lets the user choose one folder by tree, by typed path or by making a new one. QFileSystemModel
 * covers the whole file system; a filter proxy on top of it narrows the tree to the root in FRoot,
 * so indexes must be mapped between the two. The field dfFolder and the tree follow each other:
 * FolderEdited selects what is typed, and SelectionChanged writes what is picked. Folder reads the
 * field first and the tree only when the field is empty, and both OkClick and CreateSubClick rely
 * on it.
 */
#include "dialogSelectFolder.h"

#include "foundation/helpers/omPublic_Text.h"
#include "foundation/dialogs/omPublic_filedlg.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic_translate.h"
#include "omPublic_translateform.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace brs {

namespace {

const QSize DesignedClient(335, 431);
const QString CreateSubText = QStringLiteral("Create a sub folder in %s");
const QString CannotCreateText = QStringLiteral("Folder %s can not be created.");

// A text of the program with a path put in: the translated pattern, or the pattern as written when a
// translation does not fit its argument.
QString FormatPath(const QString& Pattern, const QString& Path)
{
    try {
        return Format(TranslateText(Pattern), {Path});
    } catch (const EConvertError&) {
        return Format(Pattern, {Path});
    }
}

// Whether the path is the folder or lies below it.
bool IsWithin(const QString& Path, const QString& Folder)
{
    // The general test would look for a path that starts with two slashes here, and no clean path
    // does.
    if (Folder == QLatin1String("/"))
        return Path.startsWith(QLatin1Char('/'));
    // The added slash keeps neighbours apart: /data/pictures starts with /data/pic but does not
    // lie in it.
    return Path == Folder || Path.startsWith(Folder + QLatin1Char('/'));
}

}  // namespace

// Shows the root folder, what lies below it and the folders on the way to it, sorted by name.
class TdlgSelectFolder::TFolderFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void SetRoot(const QString& Root)
    {
        FRoot = Root;
        invalidateFilter();
    }

protected:
    // A proxy can only reach a row whose parents are all accepted, so the way down to the root
    // must pass too. With the root /data/pics, /data passes by the second test, /data/pics/a by
    // the first, and /etc by neither.
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        // The cast holds because the constructor sets a QFileSystemModel as the source; another
        // proxy in between would break it.
        const auto* model = static_cast<const QFileSystemModel*>(sourceModel());
        const QString path = model->filePath(model->index(row, 0, parent));
        return IsWithin(path, FRoot) || IsWithin(FRoot, path);
    }

private:
    QString FRoot = QStringLiteral("/");
};

TdlgSelectFolder::TdlgSelectFolder(QWidget* Owner)
    : TCorvitForm(Owner, QString(), false, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("dlgSelectFolder"));
    setWindowTitle(QStringLiteral("Select Folder"));
    SetFormPosition(this, poScreenCenter);

    lblQuestion = new QLabel(this);
    lblQuestion->setObjectName(QStringLiteral("lblQuestion"));
    lblQuestion->setWordWrap(true);
    lblQuestion->setTextFormat(Qt::PlainText);
    lblQuestion->setFixedHeight(2 * lblQuestion->fontMetrics().lineSpacing() + 2);

    dfFolder = new QLineEdit(this);
    dfFolder->setObjectName(QStringLiteral("dfFolder"));
    // textEdited comes only from the user's typing, not from setText, so the text that Select
    // writes does not come back as an edit.
    connect(dfFolder, &QLineEdit::textEdited, this, &TdlgSelectFolder::FolderEdited);

    FModel = new QFileSystemModel(this);
    FModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    // Without watching, the model is not told of folders made elsewhere in the program;
    // CreateSubClick therefore uses the model's own mkdir, which adds the new row.
    FModel->setOption(QFileSystemModel::DontWatchForChanges);
    FModel->setRootPath(QStringLiteral("/"));
    FFilter = new TFolderFilter(this);
    FFilter->setSourceModel(FModel);
    FFilter->setSortCaseSensitivity(Qt::CaseInsensitive);
    FFilter->sort(0);
    tvFolders = new QTreeView(this);
    tvFolders->setObjectName(QStringLiteral("tvFolders"));
    tvFolders->setModel(FFilter);
    tvFolders->setHeaderHidden(true);
    // Leaves only the name column of the model.
    for (int column = 1; column < FModel->columnCount(); ++column)
        tvFolders->hideColumn(column);
    tvFolders->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(tvFolders->selectionModel(), &QItemSelectionModel::currentChanged, this, &TdlgSelectFolder::SelectionChanged);

    pnlCreateFolder = new QWidget(this);
    pnlCreateFolder->setObjectName(QStringLiteral("pnlCreateFolder"));
    lblSub = new QLabel(CreateSubText, pnlCreateFolder);
    lblSub->setObjectName(QStringLiteral("lblSub"));
    dfSub = new QLineEdit(pnlCreateFolder);
    dfSub->setObjectName(QStringLiteral("dfSub"));
    dfSub->installEventFilter(this);
    lblSub->setBuddy(dfSub);  // so an "&" of a path is doubled to show as itself
    pbCreateSub = new QToolButton(pnlCreateFolder);
    pbCreateSub->setObjectName(QStringLiteral("pbCreateSub"));
    pbCreateSub->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    connect(pbCreateSub, &QToolButton::clicked, this, &TdlgSelectFolder::CreateSubClick);
    auto* subLine = new QHBoxLayout;
    subLine->setContentsMargins(0, 0, 0, 0);
    subLine->addWidget(dfSub);
    subLine->addWidget(pbCreateSub);
    auto* panel = new QVBoxLayout(pnlCreateFolder);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addWidget(lblSub);
    panel->addLayout(subLine);
    pnlCreateFolder->hide();

    pbOK = new QPushButton(QStringLiteral("OK"), this);
    pbOK->setObjectName(QStringLiteral("pbOK"));
    pbOK->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    connect(pbOK, &QPushButton::clicked, this, &TdlgSelectFolder::OkClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(pbOK);
    buttons->addWidget(CancelBtn);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(lblQuestion);
    layout->addWidget(dfFolder);
    layout->addWidget(tvFolders, 1);
    layout->addWidget(pnlCreateFolder);
    layout->addLayout(buttons);
    setFixedSize(DesignedClient);

    TranslateForm(this);
    // Comes last because it selects the root, and SelectionChanged then writes to the label and
    // fields made above.
    SetRoot(FRoot);
}

TdlgSelectFolder::~TdlgSelectFolder() = default;

// A typed path is made absolute and cleaned before it is compared with the root, so ".." can not
// lead out of it. With the root /data/pics, the text /data/pics/../music becomes /data/music and
// gives an empty result. A relative path counts from the current directory.
QString TdlgSelectFolder::Folder() const
{
    const QString typed = QDir::fromNativeSeparators(dfFolder->text().trimmed());
    if (!typed.isEmpty()) {
        const QFileInfo info(typed);
        if (!info.isDir())
            return QString();
        const QString path = QDir::cleanPath(info.absoluteFilePath());
        return IsWithin(path, RootPath()) ? path : QString();
    }
    // Reached only when the field is blank; the index belongs to the filter and must be mapped
    // back before the model can name its path.
    const QModelIndex current = tvFolders->currentIndex();
    return current.isValid() ? FModel->filePath(FFilter->mapToSource(current)) : QString();
}

void TdlgSelectFolder::SetFolder(const QString& Value)
{
    if (!QFileInfo(Value).isDir())
        return;
    // Kept apart from the selection: SetRoot selects this folder again when it lies in the new
    // root, so a caller may set the folder before the root.
    FWanted = QDir::cleanPath(QFileInfo(Value).absoluteFilePath());
    Select(FWanted);
}

QString TdlgSelectFolder::Question() const { return lblQuestion->text(); }

void TdlgSelectFolder::SetQuestion(const QString& Value) { lblQuestion->setText(Value); }

QString TdlgSelectFolder::RootPath() const
{
    // FRoot may hold the name of the whole file system instead of a path, so code that needs a
    // path asks here.
    return FRoot == QLatin1String(RootDesktop) ? QStringLiteral("/") : FRoot;
}

void TdlgSelectFolder::SetRoot(const QString& Value)
{
    // A root that is not an existing folder is treated like an empty one and opens the whole file
    // system.
    const bool desktop = Value.isEmpty() || Value == QLatin1String(RootDesktop) || !QFileInfo(Value).isDir();
    // Value may be a reference to FRoot itself, as in the constructor's call, so it must not be
    // read after this assignment.
    FRoot = desktop ? QString::fromLatin1(RootDesktop) : QDir::cleanPath(QFileInfo(Value).absoluteFilePath());
    // The filter must know the new root before the lines below map indexes through it; under the
    // old root the new one might be filtered out.
    FFilter->SetRoot(RootPath());
    // The root's parent is the tree's invisible top, so the root itself is shown.
    tvFolders->setRootIndex(FFilter->mapFromSource(FModel->index(RootPath()).parent()));
    Select(!FWanted.isEmpty() && IsWithin(FWanted, RootPath()) ? FWanted : RootPath());
}

void TdlgSelectFolder::Select(const QString& Path, bool Typed)
{
    // A path that the model does not know or the filter hides gives an invalid index, and the
    // selection and the field stay as they are.
    const QModelIndex index = FFilter->mapFromSource(FModel->index(Path));
    if (!index.isValid())
        return;
    // When this changes the current row, SelectionChanged runs before the call returns, so the
    // label of the sub-folder line is already up to date below.
    tvFolders->setCurrentIndex(index);
    tvFolders->scrollTo(index);
    // A folder selected by the program shows in the field, also while the field has the focus; a typed one
    // keeps the text as typed.
    if (!Typed)
        dfFolder->setText(QDir::toNativeSeparators(Path));
}

// Asks isHidden because isVisible would be false for a panel that is allowed while the dialog
// itself is not yet shown.
bool TdlgSelectFolder::AllowCreate() const { return !pnlCreateFolder->isHidden(); }

void TdlgSelectFolder::SetAllowCreate(bool Value) { pnlCreateFolder->setVisible(Value); }

void TdlgSelectFolder::FolderEdited(const QString& Text)
{
    const QString path = QDir::fromNativeSeparators(Text.trimmed());
    // Half-typed paths are normal here, so they are passed over in silence: at /data/pi the tree
    // keeps its selection, and at /data/pics it moves there. OkClick is the place that complains.
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return;
    const QString folder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (IsWithin(folder, RootPath()))
        Select(folder, true);
}

void TdlgSelectFolder::OkClick()
{
    // Empty covers a text that names no existing folder as well as a folder outside the root.
    if (Folder().isEmpty()) {
        MessageDlg(Format(TranslateText(QStringLiteral("\"%s\" is no folder.")), {dfFolder->text()}), mtError, {mbOK});
        dfFolder->setFocus();
        return;
    }
    accept();
}

void TdlgSelectFolder::SelectionChanged()
{
    // The field shows the folder picked in the tree; while the user types in it, it keeps the typed text.
    const QModelIndex current = tvFolders->currentIndex();
    if (current.isValid() && !dfFolder->hasFocus())
        dfFolder->setText(QDir::toNativeSeparators(FModel->filePath(FFilter->mapToSource(current))));
    QString shown = ShortStringStyle(Folder(), 35, false, QStringLiteral("..."));
    // Done after the shortening, so the cut can not split a doubled sign. A folder R&D goes in as
    // R&&D and shows as R&D.
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    lblSub->setText(FormatPath(CreateSubText, shown));
    // The name was meant for the folder selected before.
    dfSub->clear();
}

void TdlgSelectFolder::CreateSubClick()
{
    const QString name = dfSub->text().trimmed();
    if (name.isEmpty())
        return;
    const QString parent = Folder();
    // Used only for the message; the folder is made from the parent's index and the bare name.
    const QString path = QDir(parent).filePath(name);
    // One folder in the selected one: a name with a separator would make or reach others.
    QModelIndex made;
    if (!parent.isEmpty() && !name.contains(QLatin1Char('/')))
        made = FModel->mkdir(FModel->index(parent), name);
    // The index stays invalid when no folder is selected, when the name holds a slash, or when
    // mkdir fails, and the three share one message.
    if (made.isValid())
        Select(FModel->filePath(made));
    else
        Say(FormatPath(CannotCreateText, path));
}

bool TdlgSelectFolder::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == dfSub) {
        switch (Event->type()) {
        case QEvent::FocusIn:
            // QDialog presses its default button when Enter goes down, which would confirm the
            // dialog before the sub-folder is made at the key's release.
            pbOK->setDefault(false);
            break;
        case QEvent::FocusOut:
            pbOK->setDefault(true);
            break;
        case QEvent::KeyRelease: {
            const int key = static_cast<QKeyEvent*>(Event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Both clicks run their handlers before returning, so OK finds the new folder
                // already selected. With an empty name the first does nothing and OK confirms the
                // current folder.
                pbCreateSub->click();
                pbOK->click();
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return TCorvitForm::eventFilter(Watched, Event);
}

void TdlgSelectFolder::showEvent(QShowEvent* Event)
{
    TCorvitForm::showEvent(Event);
    ForceForegroundWindow(this);
}

}  // namespace brs
