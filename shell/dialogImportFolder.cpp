/*
 * Lets the user pick a folder by typing a path or by walking a tree, and keeps the two in step.
 * FWanted holds the folder the tree should show; because the file system model reads folders in
 * the background, ShowWanted is called again as each folder on the way to it arrives. Tree
 * selections flow back into the path field, which alone decides the result in GetFolder. The
 * constructor reads the stored options and the destructor writes them, so a caller has to read its
 * answers while the dialog still exists.
 */
#include "dialogImportFolder.h"

#include "foundation/base/SysUtils.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/gui/omPublic_translateform.h"
#include "foundation/gui/uAlphaShow.h"
#include "foundation/settings/omPublic.h"
#include "foundation/settings/omPublic_translate.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace brs {

namespace {

const QString Section = QStringLiteral("ImportFolder");
const QString LastFolderKey = QStringLiteral("LastFolder");

// The boxes and their settings.
struct TBoxSetting {
    // Each row ties a stored key and its default to a check box through a pointer to member. The
    // constructor reads through this table and the destructor writes through it, so a new stored
    // box needs just one more row.
    const char* Key;
    bool Default;
    QCheckBox* TdlgImportFolder::*Box;
};
const TBoxSetting BoxSettings[] = {
    {"SubsAlso", true, &TdlgImportFolder::cbSubFoldersAlso},
    {"CreateThumbs", false, &TdlgImportFolder::cbCreateThumbs},
    {"StoreMeta", true, &TdlgImportFolder::cbStoreMeta},
};

}  // namespace

TdlgImportFolder::TdlgImportFolder(QWidget* Owner)
    : TCorvitForm(Owner, QString(), false, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("dlgImportFolder"));
    setWindowTitle(QStringLiteral("Import Folder..."));
    SetFormPosition(this, poScreenCenter);
    Label1 = new QLabel(QStringLiteral("Folder for import"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    dfFolder = new QLineEdit(this);
    dfFolder->setObjectName(QStringLiteral("dfFolder"));
    Label1->setBuddy(dfFolder);

    // The folders of the whole file system, folders only, not watched for changes.
    FModel = new QFileSystemModel(this);
    FModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    FModel->setOption(QFileSystemModel::DontWatchForChanges);
    FModel->setRootPath(QStringLiteral("/"));
    tvFolders = new QTreeView(this);
    tvFolders->setObjectName(QStringLiteral("tvFolders"));
    tvFolders->setModel(FModel);
    tvFolders->setHeaderHidden(true);
    tvFolders->setRootIsDecorated(false);
    tvFolders->setSortingEnabled(true);
    tvFolders->sortByColumn(0, Qt::AscendingOrder);
    // Column 0 holds the folder names; the model's other columns are hidden.
    for (int column = 1; column < FModel->columnCount(); ++column) tvFolders->hideColumn(column);
    tvFolders->setSelectionMode(QAbstractItemView::SingleSelection);
    // The model reads folders in the background: the wanted folder is shown again as the way to it is read.
    connect(FModel, &QFileSystemModel::directoryLoaded, this, [this](const QString& Path) {
        // Passes when the folder just read is the wanted one or lies above it. With
        // "/data/photos/raw" wanted, "/data" passes, but "/data/pho" does not, because the added
        // slash forces whole folder names to match. The root already ends in a slash and gets no
        // second one.
        if (!FWanted.isEmpty() && (FWanted == Path || FWanted.startsWith(Path == QLatin1String("/") ? Path : Path + QLatin1Char('/'))))
            ShowWanted();
    });
    // The tree's folder is the field's; a typed path that names a folder is shown in the tree.
    connect(tvFolders->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& Current) {
        // While the user types, the tree follows the field; writing back then would replace the
        // text under the cursor, for instance dropping a slash just typed.
        if (Current.isValid() && !dfFolder->hasFocus()) dfFolder->setText(QDir::toNativeSeparators(FModel->filePath(Current)));
    });
    // textEdited comes from the user's typing and not from setText, so filling the field from the
    // tree does not come back here.
    connect(dfFolder, &QLineEdit::textEdited, this, [this](const QString& Text) {
        const QString path = QDir::fromNativeSeparators(Text.trimmed());
        if (!path.isEmpty() && QFileInfo(path).isDir()) {
            // An absolute, cleaned path has no trailing slash or "..", which the comparison in the
            // directoryLoaded handler relies on.
            FWanted = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
            ShowWanted();
        }
    });
    // A right click selects the folder under it.
    tvFolders->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tvFolders, &QWidget::customContextMenuRequested, this, [this](const QPoint& Point) {
        const QModelIndex index = tvFolders->indexAt(Point);
        // Changing the current index also fills the path field, through the currentChanged handler
        // above.
        if (index.isValid()) tvFolders->setCurrentIndex(index);
    });

    cbSubFoldersAlso = new QCheckBox(QStringLiteral("Import sub folders also"), this);
    cbSubFoldersAlso->setObjectName(QStringLiteral("cbSubFoldersAlso"));
    cbCreateThumbs = new QCheckBox(QStringLiteral("Create thumbnails afterwards"), this);
    cbCreateThumbs->setObjectName(QStringLiteral("cbCreateThumbs"));
    cbStoreMeta = new QCheckBox(QStringLiteral("Store meta information to catalog"), this);
    cbStoreMeta->setObjectName(QStringLiteral("cbStoreMeta"));
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    // OK goes through Button1Click and not straight to accept, so that the path is checked first.
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(Label1);
    layout->addWidget(dfFolder);
    layout->addWidget(tvFolders, 1);
    layout->addWidget(cbSubFoldersAlso);
    layout->addWidget(cbCreateThumbs);
    layout->addWidget(cbStoreMeta);
    layout->addLayout(buttons);
    resize(360, 440);

    for (const TBoxSetting& s : BoxSettings)
        (this->*s.Box)->setChecked(ReadFromRegistry(Section, QLatin1String(s.Key), s.Default).ToBool());
    // The home folder stands in when no folder is stored. A stored folder that no longer exists is
    // ignored by SetFolder.
    SetFolder(ReadFromRegistry(Section, LastFolderKey, QDir::homePath()).ToString());
    TranslateForm(this);
    FAlphaShow = std::make_unique<TAlphaShow>(this);
    FAlphaShow->SetSpeedSetting(asFast);
    FAlphaShow->Loaded();
}

TdlgImportFolder::~TdlgImportFolder()
{
    // The boxes are stored whether the dialog was confirmed or not, the folder when OK took it. The work the
    // dialog asked for starts as it goes: the file is written without the window waiting for the disk.
    QList<QPair<QString, Variant>> values;
    for (const TBoxSetting& s : BoxSettings) values.append({QLatin1String(s.Key), Variant((this->*s.Box)->isChecked())});
    // FConfirmed is still empty after Cancel, so the folder stored earlier stays.
    if (!FConfirmed.isEmpty()) values.append({LastFolderKey, Variant(FConfirmed)});
    WriteToRegistryInBackground(Section, values);
}

void TdlgImportFolder::SetFolder(const QString& Folder)
{
    if (Folder.isEmpty() || !QFileInfo(Folder).isDir()) return;
    FWanted = QDir::cleanPath(QFileInfo(Folder).absoluteFilePath());
    dfFolder->setText(QDir::toNativeSeparators(FWanted));
    ShowWanted();
}

void TdlgImportFolder::ShowWanted()
{
    // The index can be invalid while the way to the folder is unread; the directoryLoaded handler
    // then tries again.
    const QModelIndex index = FModel->index(FWanted);
    if (!index.isValid()) return;
    // Walks from the folder's parent up to the top, since a row shows only when everything above
    // it is expanded.
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent()) tvFolders->expand(parent);
    tvFolders->setCurrentIndex(index);
    // Scrolled once the tree has laid out the rows just read.
    QTimer::singleShot(0, tvFolders, [this] {
        if (tvFolders->currentIndex().isValid()) tvFolders->scrollTo(tvFolders->currentIndex(), QAbstractItemView::PositionAtCenter);
    });
}

QString TdlgImportFolder::GetFolder() const
{
    // The field's text is judged afresh at each call, whatever the tree shows. Blanks around it
    // are dropped, and a relative path is resolved against the working directory.
    const QString path = QDir::fromNativeSeparators(dfFolder->text().trimmed());
    if (path.isEmpty() || !QFileInfo(path).isDir()) return QString();
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

void TdlgImportFolder::Button1Click()
{
    const QString folder = GetFolder();
    if (folder.isEmpty()) {
        MessageDlg(Format(TranslateText(QStringLiteral("\"%s\" is no folder.")), {dfFolder->text()}), mtError, {mbOK});
        dfFolder->setFocus();
        return;
    }
    // Kept for the destructor, which stores it as the last folder.
    FConfirmed = folder;
    accept();
}

bool TdlgImportFolder::GetSubFoldersAlso() const { return cbSubFoldersAlso->isChecked(); }
bool TdlgImportFolder::GetCreateThumbs() const { return cbCreateThumbs->isChecked(); }
bool TdlgImportFolder::GetStoreMeta() const { return cbStoreMeta->isChecked(); }

}  // namespace brs
