// TPreLoadedMenu: a list of recently used files shown as numbered entries ("&1 name") at the end of a menu
// (msNormalMenu) or of a widget holding actions, such as a tool bar or an action menu (msActionMenu). The
// list is kept in the settings store as the text values "Loaded0", "Loaded1" ... of the empty section, the
// most recent first; clicking an entry hands its file name to the ClickHandler.
//
// A host sets the component up (AantalItems, ENumMenu or ENumActionClient, ClickHandler) and then calls
// Loaded(), which reads the stored list and builds the entries; the list is written when the component goes,
// and only when it was read: a host that never called Loaded() leaves the stored list as it was.
#pragma once

#include "foundation/objects/Classes.h"

#include <QAction>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <memory>

namespace brs {

BRS_ENUM(TMenuStyle, msNormalMenu, msActionMenu)
using TPreLoadedClickHandler = TEvent<void(const QString& AFileName)>;

class TPreLoadedMenu : public TComponent {
    BRS_CLASS(TPreLoadedMenu, TComponent)
public:
    static constexpr int MaxItems = 100;

    explicit TPreLoadedMenu(TComponent* Owner = nullptr);
    // WriteEntries.
    ~TPreLoadedMenu() override;

    // After the set-up: ReadEntries, BuildEntries, UpdateEntries.
    virtual void Loaded();

    // The menu below which the entries are appended; selects msNormalMenu and builds the entries.
    QMenu* ENumMenu() const { return FENumMenu; }
    void SetENumMenu(QMenu* Value);
    // The widget holding actions below which the entries are appended; selects msActionMenu and builds.
    QWidget* ENumActionClient() const { return FENumActionClient; }
    void SetENumActionClient(QWidget* Value);
    TMenuStyle MenuStyle = msNormalMenu;
    // The number of entries (0 to MaxItems); existing file names stay, the entries are built again.
    int AantalItems() const { return static_cast<int>(FFileNames.size()); }
    void SetAantalItems(int Value);
    TPreLoadedClickHandler ClickHandler;

    // Puts the file at the top of the list: the others move down in their order (a copy lower in the list
    // goes, so each file is listed once) and the last drops off. Nothing changes when it is at the top.
    void AddFile(const QString& FileName);
    // The entry whose caption after its first blank is the file name (case-sensitive), or none.
    QAction* FindEntry(const QString& FileName) const;
    // Captions and visibility of the entries from the file names (an entry without a file is hidden).
    void UpdateEntries();
    // Frees entries past AantalItems and creates the missing ones at the end of the host.
    void BuildEntries();
    // The file names from the settings store, and one action per entry.
    void ReadEntries();
    // Writes the file names; nothing until ReadEntries ran, so a list never read is not overwritten.
    void WriteEntries() const;
    // A click on an entry (msNormalMenu) or on an entry's action (msActionMenu): the last file becomes the
    // caption after its first blank, handed to the ClickHandler.
    void EntryClick(QObject* Sender);

    const QStringList& FileNames() const { return FFileNames; }
    QAction* Action(int Index) const { return FActions.at(Index).get(); }
    // The entries in the host, the topmost first.
    QList<QAction*> Entries() const;
    const QString& LastFile() const { return FLastFile; }
    // Goes when the component goes, so that a holder of the component can tell.
    std::weak_ptr<void> Lifetime() const { return FLifetime; }

    // "&" + number + " " + file name, with the file name's "&" doubled so that it shows as written.
    static QString EntryCaption(int Number, const QString& FileName);
    // The file name of an entry's caption: the text after its first blank, "&&" read as "&".
    static QString CaptionFileName(const QString& Caption);

private:
    void ClearEntries();
    QWidget* Host() const;
    QAction* NewEntry(QWidget* host);

    QPointer<QMenu> FENumMenu;
    QPointer<QWidget> FENumActionClient;
    QStringList FFileNames;
    std::vector<std::unique_ptr<QAction>> FActions;
    QList<QPointer<QAction>> FEntries;
    QString FLastFile;
    bool FEntriesRead = false;
    std::shared_ptr<int> FLifetime = std::make_shared<int>(0);
};

}  // namespace brs
