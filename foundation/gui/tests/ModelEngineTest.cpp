// The model-file controller driven through New, Open, Save, Save As and the recent-files list with scripted
// file and message dialogs: the order of its events, file names, the model's modified flag, and what a
// failed save or load leaves behind.
#include "foundation/gui/ModelEngine.h"

#include "foundation/settings/omPublic.h"
#include "foundation/dialogs/omPublic_msgdlg.h"

#include "testing/TestPrinters.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace brs {

// A small document: a title and a collection of notes.
class TNote : public TXOMObject {
    BRS_CLASS(TNote, TXOMObject)
public:
    explicit TNote(TCollection* Collection) : TXOMObject(Collection) {}
    QString FText;
};

class TNotes : public TXOMClass {
    BRS_CLASS(TNotes, TXOMClass)
public:
    // The item class given here decides what Add creates, which is what the cast in New relies on.
    TNotes(const QString& Name, TPersistent* Owner) : TXOMClass(&TNote::StaticClass(), Name, {coUseNotification}, Owner)
    {
        UseNotification = true;
    }
    // Adds the note first and fills in its text afterwards; the text is a plain field, so writing
    // it notifies nobody.
    TNote* New(const QString& text)
    {
        auto* note = static_cast<TNote*>(Add());
        note->FText = text;
        return note;
    }
};

class TNotebook : public TXOMModel {
    BRS_CLASS(TNotebook, TXOMModel)
public:
    // The notebook creates its collection and frees it in the destructor; callers of Notes()
    // borrow the pointer.
    explicit TNotebook(TComponent* Owner = nullptr) : TXOMModel(Owner), FNotes(NewObject<TNotes>("Notes", this)) {}
    ~TNotebook() override { Free(FNotes); }
    TNotes* Notes() const { return FNotes; }
    // Assigns into the existing collection instead of taking over the pointer, so FNotes stays the
    // same object for the notebook's whole life.
    void SetNotes(TNotes* Value) { FNotes->Assign(Value); }
    // Raises while FailWriting is set: a save that fails midway.
    QString GetTitle() const
    {
        // Saving reads the title through this getter because it is the published one, so the
        // exception comes up in the middle of a write. Tests read FTitle directly and are not
        // affected by the switch.
        if (FailWriting)
            throw EWriteError("The title cannot be read");
        return FTitle;
    }
    void SetTitle(const QString& Value) { FTitle = Value; }

    // The default content, at construction and at every Reset.
    void AfterConstruction() override
    {
        TXOMModel::AfterConstruction();
        FTitle.clear();
    }
    // What the engine's switches were while the model worked.
    void Reset() override
    {
        // Noted before the inherited Reset runs, so the value is the one the engine had set when
        // it called.
        NotificationInReset = UseNotification;
        TXOMModel::Reset();
    }
    void Load(const QString& FileName, bool Compressed) override
    {
        // Both switches are noted before the inherited Load, while the engine's preparations are
        // in force; the tests later check that they are set back.
        NotificationInLoad = UseNotification;
        DestroyingInLoad = FNotes->Destroying;
        TXOMModel::Load(FileName, Compressed);
    }

    QString FTitle;
    bool FailWriting = false;
    // Empty until Reset or Load has run. An empty optional is not equal to false, so a comparison
    // with false also fails when the method was never called.
    std::optional<bool> NotificationInReset, NotificationInLoad, DestroyingInLoad;

private:
    TNotes* FNotes;
};

// The title is published through its getter and setter, not as a field as the note's text is;
// without that FailWriting could not make a save fail.
BRS_PUBLISHED(TNote, prop("Text", &Self::FText))
BRS_PUBLISHED(TNotes)
BRS_PUBLISHED(TNotebook,
    prop("Title", &Self::GetTitle, &Self::SetTitle),
    prop("Notes", &Self::Notes, &Self::SetNotes))

namespace {

// Gives an empty array for a file that cannot be opened, so a missing file and an empty one look
// the same to the caller.
QByteArray FileBytes(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces what the file held. The bytes are flushed when the local QFile closes at the end, so
// the caller can read the file straight after.
void WriteFile(const QString& name, const QByteArray& bytes)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Each test gets a new engine, an empty notebook and its own folder, with scripted dialogs in
// place of windows. The handlers append to Events, so a test compares one list to check which
// events came and in what order.
class ModelEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Book = NewObject<TNotebook>();
        Record(Engine.OnBeforeLoad, "BeforeLoad");
        Record(Engine.OnAfterLoad, "AfterLoad");
        Record(Engine.OnBeforeSave, "BeforeSave");
        Record(Engine.OnAfterSave, "AfterSave");
        Record(Engine.OnAfterNew, "AfterNew");
        // Records the name the engine holds at the moment of the event, so the list also shows
        // when the name changed: "NewFileName:" with nothing after it means it was cleared.
        Engine.OnNewFileName = TCallBack::FromFunction([this] { Events << "NewFileName:" + Engine.FileName(); }, this, 1);
        // The handler answers through its bool reference; a test sets CancelNew to refuse the
        // reset.
        Engine.OnBeforeNew = TBeforeCallBack::FromFunction(
            [this](bool& cancel) {
                Events << "BeforeNew";
                cancel = CancelNew;
            },
            this, 2);
        Engine.SaveDialogSettings()->Filter = "Notebooks (*.nbk)|*.nbk|All files|*.*";
        // Lets a test choose "draft" and expect "draft.nbk".
        Engine.SaveDialogSettings()->DefaultExt = "nbk";
        Engine.SaveDialogSettings()->Title = "Save the notebook";
    }
    void TearDown() override { Free(Book); }

    // The name is captured by value because the handler runs long after this call has returned and
    // its argument may be gone.
    void Record(TCallBack& event, const QString& name)
    {
        event = TCallBack::FromFunction([this, name] { Events << name; }, this, qHash(name));
    }
    QString Path(const QString& name) const { return Dir.filePath(name); }
    // A notebook file with two notes, written by another notebook.
    QString SavedNotebook(const QString& name, bool compressed = false)
    {
        TNotebook* other = NewObject<TNotebook>();
        other->FTitle = "Trip";
        other->Notes()->New("pack");
        other->Notes()->New("go");
        other->Save(Path(name), compressed);
        Free(other);
        return Path(name);
    }
    void Fill()
    {
        Book->FTitle = "Draft";
        Book->Notes()->New("first");
        // Writing FTitle is a plain assignment; it is the added note that can mark the model as
        // modified. The tests on the modified flag need this starting point, so it is checked
        // here.
        ASSERT_TRUE(Book->Modified());
    }

    QTemporaryDir Dir;
    // Declared before the scope that takes its address. Members go in reverse order, so the scope
    // ends while the scripted dialogs still exist; the same holds for Messages and its scope.
    TScriptedFileDialogs Files;
    TFileDialogsScope FilesScope{&Files};
    TScriptedMessageDialogs Messages;
    TMessageDialogsScope MessagesScope{&Messages};
    // Stands after both scopes and therefore goes before them, with the scripted dialogs still in
    // place.
    TModelEngine Engine;
    // Created in SetUp and freed in TearDown, which gtest runs before the members above are
    // destroyed.
    TNotebook* Book = nullptr;
    QStringList Events;
    bool CancelNew = false;
};

TEST_F(ModelEngine, LoadRaisesItsEventsInOrderWithTheModelQuietAndReadsTheFile)
{
    const QString file = SavedNotebook("trip.nbk");
    // Gives the model other content and unsaved changes, so the two notes and the clear flag below
    // can only come from the load.
    Fill();
    ASSERT_TRUE(Engine.Load(file, Book));
    // A load contains a whole New: the name is first cleared, then set to the new file between
    // BeforeLoad and AfterLoad.
    EXPECT_EQ(Events, QStringList({"BeforeNew", "NewFileName:", "AfterNew", "BeforeLoad", "NewFileName:" + file, "AfterLoad"}));
    EXPECT_EQ(Engine.Model, Book);
    EXPECT_EQ(Engine.FileName(), file);
    EXPECT_EQ(Book->FTitle, "Trip");
    ASSERT_EQ(Book->Notes()->Count(), 2);
    EXPECT_EQ(static_cast<TNote*>(Book->Notes()->Items(1))->FText, "go");
    EXPECT_FALSE(Book->Modified());
    EXPECT_EQ(Book->NotificationInReset, false);
    EXPECT_EQ(Book->NotificationInLoad, false);
    // The collection is marked as being destroyed while the file is read, and the mark is gone
    // again after the load.
    EXPECT_EQ(Book->DestroyingInLoad, true);
    EXPECT_TRUE(Book->UseNotification) << "switched back on";
    EXPECT_FALSE(Book->Notes()->Destroying);
    EXPECT_TRUE(Messages.Requests.empty());
}

TEST_F(ModelEngine, LoadOfAMissingFileDoesNothingAndACancelledNewOnlyEndsTheLoad)
{
    Fill();
    EXPECT_FALSE(Engine.Load(Path("missing.nbk"), Book));
    EXPECT_FALSE(Engine.Load(Dir.path(), Book)) << "a folder is no file";
    // The file is checked before anything else, so not even BeforeNew is raised.
    EXPECT_TRUE(Events.isEmpty());

    CancelNew = true;
    EXPECT_FALSE(Engine.Load(SavedNotebook("trip.nbk"), Book));
    // A refused New ends the load before BeforeLoad, yet AfterLoad still comes: a handler of
    // AfterLoad cannot take it as a sign that a file was read.
    EXPECT_EQ(Events, QStringList({"BeforeNew", "AfterLoad"}));
    EXPECT_EQ(Book->FTitle, "Draft");
    EXPECT_TRUE(Book->Modified());
    EXPECT_EQ(Engine.FileName(), "");
}

TEST_F(ModelEngine, NewResetsTheModelQuietlyAndClearsTheFileName)
{
    // The load gives the engine both a file name to clear and its current model, which New() then
    // works on without an argument.
    ASSERT_TRUE(Engine.Load(SavedNotebook("trip.nbk"), Book));
    Fill();
    Events.clear();
    ASSERT_TRUE(Engine.New());
    EXPECT_EQ(Events, QStringList({"BeforeNew", "NewFileName:", "AfterNew"}));
    EXPECT_EQ(Engine.FileName(), "");
    EXPECT_EQ(Book->Notes()->Count(), 0);
    EXPECT_FALSE(Book->Modified());
    EXPECT_EQ(Book->NotificationInReset, false);
    EXPECT_TRUE(Book->UseNotification);

    // The second half refuses the reset: the added note must survive, and neither the name event
    // nor AfterNew may follow.
    CancelNew = true;
    Book->Notes()->New("kept");
    Events.clear();
    EXPECT_FALSE(Engine.New());
    EXPECT_EQ(Events, QStringList({"BeforeNew"}));
    EXPECT_EQ(Book->Notes()->Count(), 1);
}

TEST_F(ModelEngine, SaveWithoutANameAsksForOneAndACancelWritesNothing)
{
    // Setting the model directly raises no event and gives no file name, so the save below starts
    // from an unnamed document.
    Engine.Model = Book;
    Fill();
    Files.Cancel();
    // The empty file name is what leads to the dialog. The cancel comes back before BeforeSave, so
    // no event is raised at all.
    EXPECT_FALSE(Engine.Save(Engine.FileName()));
    EXPECT_TRUE(Events.isEmpty());
    EXPECT_TRUE(Book->Modified());
    EXPECT_TRUE(QDir(Dir.path()).isEmpty());
    ASSERT_EQ(Files.Requests.size(), 1u);
    const TFileDialogRequest& asked = Files.Requests[0];
    EXPECT_EQ(asked.Kind, TFileDialogRequest::fdSave);
    EXPECT_EQ(asked.Title, "Save the notebook");
    EXPECT_EQ(asked.Filter, "Notebooks (*.nbk)|*.nbk|All files|*.*");
    EXPECT_EQ(asked.InitialDir, ".") << "an empty initial folder";
    EXPECT_TRUE(asked.Options.Contains(ofOverwritePrompt));
}

TEST_F(ModelEngine, SaveAsTakesTheChosenNameWithTheDefaultExtensionAndLaterSavesWriteStraightToIt)
{
    Engine.Model = Book;
    Fill();
    // Chosen without an extension; the engine adds the default one, and "draft" becomes
    // "draft.nbk" before the name event and the write.
    Files.Choose(Path("draft"));
    ASSERT_TRUE(Engine.Save(Engine.FileName()));
    const QString file = Path("draft.nbk");
    EXPECT_EQ(Events, QStringList({"BeforeSave", "NewFileName:" + file, "AfterSave"}));
    EXPECT_EQ(Engine.FileName(), file);
    EXPECT_FALSE(Book->Modified());
    EXPECT_TRUE(FileBytes(file).startsWith("TPF0"));

    Book->Notes()->New("second");
    Engine.UseCompression = true;
    ASSERT_TRUE(Engine.Save(Engine.FileName()));
    EXPECT_EQ(Files.Requests.size(), 1u) << "no dialog for a document that has a name";
    // The same file is written again in compressed form, so its first bytes differ from those of
    // the plain save above.
    EXPECT_TRUE(FileBytes(file).startsWith("\x78\x01"));
    EXPECT_FALSE(Book->Modified());

    TNotebook* reread = NewObject<TNotebook>();
    // Read with compression off although the file is compressed: the reader finds out the form
    // itself. The two notes show that the second save held the whole document.
    reread->Load(file, false);
    EXPECT_EQ(reread->Notes()->Count(), 2);
    Free(reread);
}

TEST_F(ModelEngine, OpenShowsTheDialogWithItsSettingsAndLoadsTheChoice)
{
    // Written compressed on purpose, while the engine's own compression switch stays off.
    const QString file = SavedNotebook("trip.nbk", true);
    TDialogSettings& settings = *Engine.OpenDialogSettings();
    settings.Filter = "Notebooks|*.nbk";
    settings.FilterIndex = 2;
    settings.InitialDir = Dir.path();
    settings.Title = "Open a notebook";
    settings.DefaultExt = "nbk";
    // The user switches to filter 1 while the settings ask for 2; the two differ so that a
    // write-back into the settings would show.
    Files.Choose(file, 1);
    ASSERT_TRUE(Engine.Open(Book));
    EXPECT_EQ(Book->FTitle, "Trip") << "a compressed file reads with compression off";
    EXPECT_EQ(Engine.FileName(), file);
    ASSERT_EQ(Files.Requests.size(), 1u);
    EXPECT_EQ(Files.Requests[0].Kind, TFileDialogRequest::fdOpen);
    EXPECT_EQ(Files.Requests[0].Filter, "Notebooks|*.nbk");
    EXPECT_EQ(Files.Requests[0].FilterIndex, 2);
    EXPECT_EQ(Files.Requests[0].InitialDir, Dir.path());
    EXPECT_EQ(Files.Requests[0].Title, "Open a notebook");
    EXPECT_EQ(settings.FilterIndex, 2) << "the user's choice does not go back into the settings";

    Files.Cancel();
    Events.clear();
    // No model is passed: the earlier Open made Book the current one.
    EXPECT_FALSE(Engine.Open());
    EXPECT_TRUE(Events.isEmpty());
    EXPECT_EQ(Files.Requests[1].FileName, file) << "the dialog keeps the last file chosen";
}

TEST_F(ModelEngine, AFailedSaveIsReportedKeepsTheFileNameAndTheModifiedFlagAndTheOldFile)
{
    const QString file = SavedNotebook("trip.nbk");
    ASSERT_TRUE(Engine.Load(file, Book));
    const QByteArray before = FileBytes(file);
    Book->Notes()->New("unsaved");
    // Set after the load, so the file on disk is good and it is the save alone that fails.
    Book->FailWriting = true;
    Events.clear();
    EXPECT_FALSE(Engine.Save(Engine.FileName()));
    // AfterSave comes after a failure too, but there is no name event in between because the name
    // did not change.
    EXPECT_EQ(Events, QStringList({"BeforeSave", "AfterSave"}));
    EXPECT_EQ(Engine.FileName(), file);
    EXPECT_TRUE(Book->Modified());
    // Compared byte for byte: the failed write must leave the earlier file whole, not cut short or
    // emptied.
    EXPECT_EQ(FileBytes(file), before);
    ASSERT_EQ(Messages.Requests.size(), 1u);
    EXPECT_EQ(Messages.Requests[0].DlgType, mtError);
    EXPECT_TRUE(Messages.Requests[0].Message.contains(file));
    EXPECT_TRUE(Messages.Requests[0].Message.contains("The title cannot be read"));

    Files.Choose(Path("other.nbk"));
    EXPECT_FALSE(Engine.SaveAs());
    EXPECT_EQ(Engine.FileName(), file) << "a failed Save As keeps the name as well";
    // The new name did not exist before, so a half-written file must not stay behind either.
    EXPECT_FALSE(QFile::exists(Path("other.nbk")));
}

TEST_F(ModelEngine, AFailedLoadIsReportedAndLeavesTheModelItsFileNameAndTheDamagedFileAsTheyWere)
{
    const QString trip = SavedNotebook("trip.nbk");
    const QString damaged = Path("damaged.nbk");
    QByteArray bytes = FileBytes(trip);
    // Keeps the first half, so the file begins like a real notebook and the error shows up during
    // reading.
    bytes.truncate(bytes.size() / 2);
    WriteFile(damaged, bytes);
    ASSERT_TRUE(Engine.Load(trip, Book));
    Book->Notes()->New("unsaved work");
    Events.clear();
    // A start value that no count here reaches: if the event never came, the comparison with 0
    // below would fail.
    std::size_t reportsAtAfterLoad = 99;
    // Replaces the recording handler from SetUp, which is why Events is expected to be empty
    // although the after-event is raised.
    Engine.OnAfterLoad = TCallBack::FromFunction([&] { reportsAtAfterLoad = Messages.Requests.size(); }, this, 3);

    EXPECT_FALSE(Engine.Load(damaged, Book));
    EXPECT_TRUE(Events.isEmpty()) << "neither reset nor renamed: " << Events.join(", ").toStdString();
    EXPECT_EQ(reportsAtAfterLoad, 0u) << "the error is shown after the after-event";
    ASSERT_EQ(Messages.Requests.size(), 1u);
    EXPECT_EQ(Messages.Requests[0].DlgType, mtError);
    EXPECT_TRUE(Messages.Requests[0].Message.contains(damaged));
    // The design the user was working on is all there, still unsaved, still bound to its own file.
    EXPECT_EQ(Engine.FileName(), trip);
    EXPECT_EQ(Book->FTitle, "Trip");
    // Two notes from the file and the unsaved one make three; a model that had been reset or
    // partly filled would show another count.
    ASSERT_EQ(Book->Notes()->Count(), 3);
    EXPECT_EQ(static_cast<TNote*>(Book->Notes()->Items(2))->FText, "unsaved work");
    EXPECT_TRUE(Book->Modified());
    EXPECT_TRUE(Book->UseNotification);
    EXPECT_FALSE(Book->Notes()->Destroying);
    EXPECT_EQ(FileBytes(damaged), bytes) << "the damaged file is never written over";
}

TEST_F(ModelEngine, WithoutAModelTheCommandsDoNothingAndNewOnlyClearsTheName)
{
    const QString file = SavedNotebook("trip.nbk");
    // A choice is queued although no dialog should appear: if one did, it would find an answer and
    // the request would be recorded.
    Files.Choose(file);
    EXPECT_FALSE(Engine.Open());
    EXPECT_FALSE(Engine.Save(""));
    EXPECT_FALSE(Engine.SaveAs());
    EXPECT_FALSE(Engine.SaveTo(nullptr, Path("x.nbk")));
    EXPECT_FALSE(Engine.LoadFile(file));
    EXPECT_FALSE(Engine.Load(file));
    EXPECT_TRUE(Files.Requests.empty());
    EXPECT_TRUE(Events.isEmpty());
    // New succeeds without a model and raises its usual events; there is simply nothing to reset.
    EXPECT_TRUE(Engine.New());
    EXPECT_EQ(Events, QStringList({"BeforeNew", "NewFileName:", "AfterNew"}));
}

TEST_F(ModelEngine, SaveToWritesWithoutMakingTheModelCurrent)
{
    Engine.Model = Book;
    TNotebook* other = NewObject<TNotebook>();
    other->Notes()->New("elsewhere");
    ASSERT_TRUE(Engine.SaveTo(other, Path("other.nbk")));
    EXPECT_EQ(Engine.Model, Book);
    // The engine takes over the name of the file just written even though its model is still Book.
    // Code that calls SaveTo for another model has to reckon with the changed name.
    EXPECT_EQ(Engine.FileName(), Path("other.nbk"));
    Free(other);
}

// ---- The recent-files list -------------------------------------------------------------------------

class PreLoadedMenu : public ::testing::Test {
protected:
    // The stored list outlives a test, since a menu writes its names when it goes. Clearing
    // Loaded0 to Loaded7 covers more than the five entries a list has by default.
    void SetUp() override
    {
        for (int n = 0; n < 8; ++n)
            DeleteFromRegistry(QString(), QString("Loaded%1").arg(n));
    }
    // Writes just the names given: two names set Loaded0 and Loaded1 and leave the later values
    // unset.
    static void StoreList(const QStringList& names)
    {
        for (int n = 0; n < names.size(); ++n)
            WriteToRegistry(QString(), QString("Loaded%1").arg(n), names[n]);
    }
    // Hidden entries are skipped, so the result has one caption for each file shown, in list
    // order.
    static QStringList VisibleCaptions(const TPreLoadedMenu& list)
    {
        QStringList captions;
        for (QAction* e : list.Entries())
            if (e->isVisible())
                captions << e->text();
        return captions;
    }
};

TEST_F(PreLoadedMenu, AddFilePutsTheFileOnTopAndListsEachFileOnce)
{
    struct Case {
        const char* Name;
        QString Added;
        QStringList Expected;
    };
    const Case cases[] = {
        {"a new file pushes the last one off", "f", {"f", "a", "b", "c", "d"}},
        {"the first file changes nothing", "a", {"a", "b", "c", "d", "e"}},
        {"a file further down moves up", "c", {"c", "a", "b", "d", "e"}},
        {"the last file moves up", "e", {"e", "a", "b", "c", "d"}},
        {"names compare with case", "A", {"A", "a", "b", "c", "d"}},
        {"an empty name is not listed", "", {"a", "b", "c", "d", "e"}},
    };
    for (const Case& c : cases) {
        // Stored anew for each case, because the list of the case before wrote its changed names
        // back when it was destroyed.
        StoreList({"a", "b", "c", "d", "e"});
        TPreLoadedMenu list;
        list.Loaded();
        // Adding "c" to a, b, c, d, e takes it from the third place to the top: a and b move down
        // one, d and e stay where they are.
        list.AddFile(c.Added);
        EXPECT_EQ(list.FileNames(), c.Expected) << c.Name;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(list.Action(i)->text(), TPreLoadedMenu::EntryCaption(i + 1, c.Expected[i])) << c.Name;
    }
}

TEST_F(PreLoadedMenu, EntriesFollowTheHostsItemsAndOnlyListedFilesShow)
{
    QMenu file;
    file.addAction("&Open");
    file.addAction("E&xit");
    TPreLoadedMenu list;
    list.SetENumMenu(&file);
    list.Loaded();
    // The host's two items and five entries, which are there from the start even while they are
    // hidden.
    ASSERT_EQ(file.actions().size(), 7);
    EXPECT_EQ(file.actions().mid(2), list.Entries()) << "the entries stand at the end of the menu, in list order";
    EXPECT_TRUE(VisibleCaptions(list).isEmpty()) << "nothing stored yet: no entry shows";

    list.AddFile("/photos/b.bat");
    list.AddFile("/photos/a b & c.bat");
    // The newest file comes first. A single "&" in a Qt menu text marks the shortcut letter, so
    // the one in the file name is doubled to be shown as it is.
    EXPECT_EQ(VisibleCaptions(list), QStringList({"&1 /photos/a b && c.bat", "&2 /photos/b.bat"}));
    // Looked up by the real file name, not by the caption with its number and doubled "&"; upper
    // and lower case count as different.
    EXPECT_EQ(list.FindEntry("/photos/a b & c.bat"), list.Entries()[0]);
    EXPECT_EQ(list.FindEntry("/photos/B.bat"), nullptr);

    // With three entries the menu shrinks to 2 + 3 = 5 items, and the list keeps its files and
    // pads the free place with an empty name.
    list.SetAantalItems(3);
    EXPECT_EQ(file.actions().size(), 5);
    EXPECT_EQ(list.FileNames(), QStringList({"/photos/a b & c.bat", "/photos/b.bat", ""}));
}

TEST_F(PreLoadedMenu, AClickedEntryHandsItsWholeFileNameToTheHandler)
{
    StoreList({"/photos/my holiday & more.bat", "/photos/b.bat"});
    QMenu menu;
    TPreLoadedMenu list;
    QStringList clicked;
    list.ClickHandler = TPreLoadedClickHandler::FromFunction([&](const QString& f) { clicked << f; }, this);
    list.SetENumMenu(&menu);
    list.Loaded();
    // The handler must get the name with its single "&" and without the number, so the name cannot
    // simply be the caption.
    list.Entries()[0]->trigger();
    list.Action(1)->trigger();  // not an entry of a normal menu
    EXPECT_EQ(clicked, QStringList({"/photos/my holiday & more.bat"}));
    EXPECT_EQ(list.LastFile(), "/photos/my holiday & more.bat");

    QMenu actions;
    TPreLoadedMenu actionList;
    // The copied handler writes to the same clicked list, which must therefore outlive both menus.
    actionList.ClickHandler = list.ClickHandler;
    // Attaching the menu this way, in place of SetENumMenu, is what switches the list to the
    // action style checked below.
    actionList.SetENumActionClient(&actions);
    actionList.Loaded();
    EXPECT_EQ(actionList.MenuStyle, msActionMenu);
    actionList.Entries()[1]->trigger();
    EXPECT_EQ(clicked.last(), "/photos/b.bat") << "an action-style entry runs its action";
    EXPECT_EQ(VisibleCaptions(actionList), QStringList({"&1 /photos/my holiday && more.bat", "&2 /photos/b.bat"}));
}

TEST_F(PreLoadedMenu, TheListIsStoredWhenTheComponentGoes)
{
    {
        // The inner block ends the list's life, and its destruction does the storing; the test
        // makes no call to write.
        TPreLoadedMenu list;
        list.Loaded();
        list.AddFile("one.bat");
        list.AddFile("two.bat");
    }
    EXPECT_EQ(ReadFromRegistry(QString(), "Loaded0", Variant()).ToString(), "two.bat");
    EXPECT_EQ(ReadFromRegistry(QString(), "Loaded1", Variant()).ToString(), "one.bat");
    // Unused places are stored as empty names once the list has been loaded.
    EXPECT_EQ(ReadFromRegistry(QString(), "Loaded2", Variant()).ToString(), "");
    TPreLoadedMenu again;
    again.Loaded();
    EXPECT_EQ(again.FileNames(), QStringList({"two.bat", "one.bat", "", "", ""}));
}

TEST_F(PreLoadedMenu, AListNeverReadIsNeverOverwritten)
{
    StoreList({"a.bat", "b.bat"});
    {
        TPreLoadedMenu forgotten;  // its host never called Loaded()
        forgotten.AddFile("c.bat");
        // Even a direct request to write does nothing before Loaded(): the list does not know the
        // stored names yet and would replace them with its own.
        forgotten.WriteEntries();
    }
    EXPECT_EQ(ReadFromRegistry(QString(), "Loaded0", Variant()).ToString(), "a.bat");
    EXPECT_EQ(ReadFromRegistry(QString(), "Loaded1", Variant()).ToString(), "b.bat");
    // SetUp removed this value and StoreList wrote two names, so anything found here would come
    // from the list.
    EXPECT_TRUE(ReadFromRegistry(QString(), "Loaded2", Variant()).IsEmpty()) << "no empty values written either";
}

TEST_F(PreLoadedMenu, AnAttachedListLoadsClickedFilesAndListsEverySuccessfulLoad)
{
    QTemporaryDir dir;
    TNotebook* book = NewObject<TNotebook>();
    book->FTitle = "Listed";
    const QString good = dir.filePath("good.nbk");
    book->Save(good, false);
    const QString bad = dir.filePath("bad.nbk");
    WriteFile(bad, "not a notebook");
    StoreList({good});

    TScriptedMessageDialogs messages;
    TMessageDialogsScope scope(&messages);
    QMenu menu;
    // Held by pointer so that the test can destroy the list while the engine is still alive.
    auto list = std::make_unique<TPreLoadedMenu>();
    list->SetENumMenu(&menu);
    list->Loaded();
    TModelEngine engine;
    // Attached before the engine's own Loaded(). The list has no click handler set by the test, so
    // it is the engine that answers the click below.
    engine.SetPreLoadedMenu(list.get());
    engine.Model = book;
    engine.Loaded();
    // Differs from the title in the file, so that the click must really have read the file to
    // bring "Listed" back.
    book->FTitle = "changed";
    list->Entries()[0]->trigger();
    EXPECT_EQ(book->FTitle, "Listed");
    EXPECT_EQ(engine.FileName(), good);

    EXPECT_FALSE(engine.Load(bad));
    EXPECT_EQ(list->FileNames().first(), good) << "a failed load is not listed";
    // The list goes before the engine here; the engine must then give a null pointer and not the
    // address of the destroyed list.
    list.reset();
    EXPECT_EQ(engine.PreLoadedMenu(), nullptr) << "the engine lets go of a list that went";
    Free(book);
}

}  // namespace
}  // namespace brs
