// What the collection viewer's tests share: a generated tree (a folder collection with its "Up (..)" entry,
// three sub-folders with one picture each and twelve pictures of its own; a gallery collection with a parent
// and two sub-collections), a viewer made for each test, and the messages it shows.
#pragma once

#include "ShellTestSupport.h"

#include "shell/ufCollectionViewer.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic.h"

#include <QApplication>
#include <QItemSelectionModel>

namespace brs::test {

class CollectionViewerTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // As the main window does at start: the user works with every right.
        CurrentUser()->Authorization()->AllowAll();
        Dialogs = std::make_unique<TScriptedMessageDialogs>();
        DialogsScope = std::make_unique<TMessageDialogsScope>(Dialogs.get());
    }
    void TearDown() override
    {
        Viewer.reset();
        Folder.reset();
        GalleryParent.reset();
        DialogsScope.reset();
        Dialogs.reset();
        ShellTest::TearDown();
    }

public:
    // A record for a generated JPEG file in the collection.
    TImageItem* AddPicture(TImageCollection* Collection, const QString& Name, int Width = 48, int Height = 36)
    {
        TImageItem* image = Collection->Items()->Add();
        image->FileName = WriteBytes(Scratch.path() + QLatin1Char('/') + Name, JpegBytes(Width, Height));
        image->SetGUID(NewGUID());
        return image;
    }

    // The folder collection: "Up (..)" first, then sub1 ... sub3 (one picture each), then img01 ... img12.
    TImageCollection* MakeFolder()
    {
        Folder.reset(NewObject<TImageCollection>(nullptr));
        Folder->SetFromExplorer(true);
        Folder->CollectionName = QStringLiteral("folder");
        Folder->CollectionSource = Scratch.path();
        TImageCollection* up = Folder->SubFolders()->Add();
        up->SetGUID(NewGUID());
        up->UpToParentEntry = true;
        up->SetFromExplorer(true);
        up->CollectionName = QStringLiteral("Up (..)");
        for (int i = 1; i <= 3; ++i) {
            TImageCollection* sub = Folder->SubFolders()->Add();
            sub->SetGUID(NewGUID());
            sub->SetFromExplorer(true);
            sub->CollectionName = QStringLiteral("sub%1").arg(i);
            AddPicture(sub, QStringLiteral("sub%1.jpg").arg(i));
        }
        for (int i = 1; i <= 12; ++i) AddPicture(Folder.get(), QStringLiteral("img%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
        return Folder.get();
    }

    // A gallery collection with a parent: two sub-collections and the given number of pictures.
    TImageCollection* MakeGallery(int Pictures = 12, int SubCollections = 2)
    {
        GalleryParent.reset(NewObject<TImageCollection>(nullptr));
        GalleryParent->CollectionName = QStringLiteral("parent");
        TImageCollection* gallery = GalleryParent->SubFolders()->Add();
        gallery->SetGUID(NewGUID());
        gallery->CollectionName = QStringLiteral("gallery");
        for (int i = 1; i <= SubCollections; ++i) {
            TImageCollection* sub = gallery->SubFolders()->Add();
            sub->SetGUID(NewGUID());
            sub->CollectionName = QStringLiteral("album%1").arg(i);
        }
        for (int i = 1; i <= Pictures; ++i)
            AddPicture(gallery, QStringLiteral("g%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
        return gallery;
    }

    TfraCollectionViewer& MakeViewer()
    {
        Viewer = std::make_unique<TfraCollectionViewer>();
        Viewer->resize(800, 600);
        return *Viewer;
    }
    // A fresh viewer on the collection.
    void Show(TImageCollection* Collection)
    {
        Viewer.reset();
        MakeViewer();
        Viewer->SetCollection(Collection, false);
    }
    // Exactly these objects marked, the view's selection following.
    void Mark(const QList<TXOMObject*>& Objects)
    {
        Viewer->actDeSelectAllExecute();
        for (TXOMObject* object : Objects) object->SetMarked(true);
        Viewer->SyncSelection();
    }

    // Until every picture of the collection (sub-collections included) has its thumbnail and the pool is
    // empty.
    bool AllThumbnailsRead(TImageCollection* Collection)
    {
        std::function<bool(TImageCollection*)> done = [&](TImageCollection* c) {
            for (int i = 0; i < c->Images(); ++i)
                if (!c->Items()->Items(i)->HasThumb()) return false;
            for (int i = 0; i < c->SubFolders()->Count(); ++i)
                if (!done(c->SubFolders()->Items(i))) return false;
            return true;
        };
        return RunUntil([&] { return done(Collection) && Viewer->ReaderPool()->QueuedCount() == 0; }) &&
               Settle(*Viewer->ReaderPool());
    }

    QStringList Messages() const
    {
        QStringList texts;
        for (const TMessageDialogRequest& r : Dialogs->Requests) texts << r.Message;
        return texts;
    }

    std::unique_ptr<TScriptedMessageDialogs> Dialogs;
    std::unique_ptr<TMessageDialogsScope> DialogsScope;
    TOwnedPtr<TImageCollection> Folder;
    TOwnedPtr<TImageCollection> GalleryParent;
    std::unique_ptr<TfraCollectionViewer> Viewer;
};

}  // namespace brs::test
