// TdlgSelectFolder: the folder chooser of SelectFolder (omPublic_filedlg.h): a question, the folders of the
// file system as a tree (folders only, from a root folder or the whole file system) with the path of the
// selected folder in a field above it (a path typed there selects that folder), and, when creating is
// allowed, a line for making a sub-folder of the selected folder. While the line has the focus, Enter makes
// the sub-folder and confirms the dialog with it. The file-dialog service with windows shows it.
#pragma once

#include "uCorvitForm.h"

class QFileSystemModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeView;

namespace brs {

class TdlgSelectFolder : public TCorvitForm {
    Q_OBJECT

public:
    explicit TdlgSelectFolder(QWidget* Owner = nullptr);
    ~TdlgSelectFolder() override;

    // The selected folder: the path in the field when it names a folder below the root; empty when the field
    // holds anything else, and when nothing is selected.
    QString Folder() const;
    // Selects the folder when it exists and lies below the root; remembered for a root set later.
    void SetFolder(const QString& Value);
    QString Question() const;
    void SetQuestion(const QString& Value);
    // The top of the tree: a folder, or "rfDesktop" (also for an empty text) for the whole file system. The
    // root itself is shown and can be chosen; without a wanted folder below it, it is selected.
    QString Root() const { return FRoot; }
    void SetRoot(const QString& Value);
    bool AllowCreate() const;
    void SetAllowCreate(bool Value);

    // pbCreateSub: makes the folder named in dfSub (trimmed; nothing when empty) in the selected folder and
    // selects it, or says that it can not be created.
    void CreateSubClick();

    QLabel* lblQuestion;
    QLineEdit* dfFolder;
    QTreeView* tvFolders;
    QWidget* pnlCreateFolder;
    QLabel* lblSub;
    QLineEdit* dfSub;
    QToolButton* pbCreateSub;
    QPushButton* pbOK;
    QPushButton* CancelBtn;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    class TFolderFilter;
    void SelectionChanged();
    void FolderEdited(const QString& Text);
    // pbOK: confirms with the folder, or says that the field names none and stays open.
    void OkClick();
    void Select(const QString& Path, bool Typed = false);
    QString RootPath() const;

    QFileSystemModel* FModel;
    TFolderFilter* FFilter;
    QString FRoot = QStringLiteral("rfDesktop");
    QString FWanted;
};

}  // namespace brs
