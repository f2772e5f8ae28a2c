/*
 * Keeps a fixed-length list of file names and mirrors it in two rows of actions: FEntries, which
 * the host shows, and FActions, which action-style entries trigger. Changes flow from the names to
 * the captions through UpdateEntries. A click flows back: EntryClick reads the file name out of
 * the caption, so EntryCaption and CaptionFileName must stay each other's inverse.
 */
#include "PreLoadedMenu.h"

#include "foundation/settings/omPublic.h"

#include <QAction>
#include <QMenu>
#include <algorithm>

namespace brs {

BRS_PUBLISHED(TPreLoadedMenu,
    prop("MenuStyle", &Self::MenuStyle).Default(msNormalMenu),
    prop("AantalItems", &Self::AantalItems, &Self::SetAantalItems).Default(5),
    prop("ClickHandler", &Self::ClickHandler))

namespace {

const char* const LinkedAction = "PreLoadedAction";  // an action-style entry's action index

// Counts from 0 while captions count from 1: "Loaded0" holds the file shown as "&1".
QString ValueName(int n) { return QStringLiteral("Loaded") + QString::number(n); }

}  // namespace

TPreLoadedMenu::TPreLoadedMenu(TComponent* Owner) : TComponent(Owner)
{
    // The length of FFileNames is the count AantalItems reports; FActions is kept equally long
    // because both are read with the same index.
    FFileNames.resize(5);
    FActions.resize(5);
}

TPreLoadedMenu::~TPreLoadedMenu()
{
    // An exception leaving a destructor would end the program.
    try {
        WriteEntries();
    } catch (const std::exception& e) {
        // the list is lost for the next start, nothing more
        qCWarning(lcFoundation).noquote() << "The list of recent files could not be stored:" << QString::fromUtf8(e.what());
    }
    // The entries sit in the host, which may live on, and their click handlers point to this
    // object.
    ClearEntries();
}

void TPreLoadedMenu::Loaded()
{
    ReadEntries();
    BuildEntries();
    UpdateEntries();
}

QString TPreLoadedMenu::EntryCaption(int Number, const QString& FileName)
{
    // For example, 2 and "C:/R&D/a b.txt" give "&2 C:/R&&D/a b.txt". The copy is needed because
    // replace changes its string in place.
    return QLatin1Char('&') + QString::number(Number) + QLatin1Char(' ') +
           QString(FileName).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString TPreLoadedMenu::CaptionFileName(const QString& Caption)
{
    // In "&2 C:/R&&D/a b.txt" the first blank is at 2, so the name starts at 3 and its own blank
    // survives.
    const qsizetype blank = Caption.indexOf(QLatin1Char(' '));
    return blank < 0 ? QString() : Caption.mid(blank + 1).replace(QStringLiteral("&&"), QStringLiteral("&"));
}

QWidget* TPreLoadedMenu::Host() const
{
    return MenuStyle == msNormalMenu ? static_cast<QWidget*>(FENumMenu.data()) : FENumActionClient.data();
}

void TPreLoadedMenu::SetENumMenu(QMenu* Value)
{
    // Entries belong to one host and their click handling to one style, so the old ones go before
    // either changes. The new ones stay hidden until UpdateEntries.
    ClearEntries();
    FENumMenu = Value;
    MenuStyle = msNormalMenu;
    BuildEntries();
}

void TPreLoadedMenu::SetENumActionClient(QWidget* Value)
{
    ClearEntries();
    FENumActionClient = Value;
    MenuStyle = msActionMenu;
    BuildEntries();
}

void TPreLoadedMenu::SetAantalItems(int Value)
{
    const int count = std::clamp(Value, 0, MaxItems);
    // Growing adds empty names and null actions, which stay null until ReadEntries runs; shrinking
    // drops the oldest files.
    FFileNames.resize(count);
    FActions.resize(count);
    BuildEntries();
}

void TPreLoadedMenu::ReadEntries()
{
    FEntriesRead = true;
    for (int n = 0; n < AantalItems(); ++n) {
        FFileNames[n] = ReadFromRegistry(QString(), ValueName(n), QString()).ToString();
        auto action = std::make_unique<QAction>(EntryCaption(n + 1, FFileNames[n]));
        QAction* a = action.get();
        QObject::connect(a, &QAction::triggered, [this, a] { EntryClick(a); });
        FActions[n] = std::move(action);
    }
}

void TPreLoadedMenu::WriteEntries() const
{
    if (!FEntriesRead)
        return;
    for (int n = 0; n < AantalItems(); ++n)
        WriteToRegistry(QString(), ValueName(n), FFileNames[n]);
}

QList<QAction*> TPreLoadedMenu::Entries() const
{
    QList<QAction*> entries;
    for (const QPointer<QAction>& e : FEntries)
        if (e)
            entries.push_back(e);
    return entries;
}

void TPreLoadedMenu::ClearEntries()
{
    // An entry already deleted along with its host reads as null here, and deleting null does
    // nothing.
    for (const QPointer<QAction>& e : FEntries)
        delete e.data();
    FEntries.clear();
}

QAction* TPreLoadedMenu::NewEntry(QWidget* host)
{
    auto* entry = new QAction(host);
    entry->setVisible(false);
    if (MenuStyle == msNormalMenu) {
        QObject::connect(entry, &QAction::triggered, [this, entry] { EntryClick(entry); });
    } else {
        // An action-style entry stands for the action linked to it.
        QObject::connect(entry, &QAction::triggered, [this, entry] {
            // Read at the click, not captured, since UpdateEntries assigns the index; the check
            // below covers a list shortened since then.
            const int i = entry->property(LinkedAction).toInt();
            if (i >= 0 && i < AantalItems() && FActions[i])
                FActions[i]->trigger();
        });
    }
    host->addAction(entry);
    return entry;
}

void TPreLoadedMenu::BuildEntries()
{
    QWidget* host = Host();
    if (!host)
        return;
    // Drops entries that went with their host, so that the counts below see living ones only.
    FEntries.removeAll(nullptr);
    while (FEntries.size() > AantalItems())
        delete FEntries.takeLast().data();
    while (FEntries.size() < AantalItems())
        FEntries.push_back(NewEntry(host));
}

void TPreLoadedMenu::UpdateEntries()
{
    if (!Host())
        return;
    const QList<QAction*> entries = Entries();
    for (int i = 0; i < std::min<int>(entries.size(), AantalItems()); ++i) {
        QAction* entry = entries[i];
        if (MenuStyle == msNormalMenu) {
            entry->setText(EntryCaption(i + 1, FFileNames[i]));
        } else {
            entry->setProperty(LinkedAction, i);
            entry->setText(FActions[i] ? FActions[i]->text() : EntryCaption(i + 1, FFileNames[i]));
        }
        entry->setVisible(!FFileNames[i].isEmpty());
    }
}

QAction* TPreLoadedMenu::FindEntry(const QString& FileName) const
{
    for (QAction* entry : Entries())
        if (CaptionFileName(entry->text()) == FileName)
            return entry;
    return nullptr;
}

void TPreLoadedMenu::AddFile(const QString& FileName)
{
    // The count is tested before first(), which needs a list that is not empty.
    if (FileName.isEmpty() || AantalItems() == 0 || FFileNames.first() == FileName)
        return;
    // Either branch removes one name, so the length stays the same: with a, b, c, adding c gives
    // c, a, b and adding d gives d, a, b.
    const qsizetype listed = FFileNames.indexOf(FileName);
    if (listed >= 0)
        FFileNames.removeAt(listed);
    else
        FFileNames.removeLast();
    FFileNames.prepend(FileName);
    // Must precede UpdateEntries, which copies these texts to action-style entries.
    for (int i = 0; i < AantalItems(); ++i)
        if (FActions[i])
            FActions[i]->setText(EntryCaption(i + 1, FFileNames[i]));
    UpdateEntries();
}

void TPreLoadedMenu::EntryClick(QObject* Sender)
{
    auto* action = qobject_cast<QAction*>(Sender);
    if (!action)
        return;
    const bool isAction = std::any_of(FActions.begin(), FActions.end(), [&](const auto& a) { return a.get() == action; });
    const bool isEntry = FEntries.contains(action);
    if ((MenuStyle == msActionMenu && !isAction) || (MenuStyle == msNormalMenu && !isEntry))
        return;
    // Copied before the handler runs, because loading the file may call AddFile and change the
    // captions.
    FLastFile = CaptionFileName(action->text());
    if (ClickHandler)
        ClickHandler(FLastFile);
}

}  // namespace brs
