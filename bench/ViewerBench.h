// What the collection viewer's benchmarks share: a gallery of marked records for the files, shown in a
// viewer whose readers are idle before the timed command runs and stopped again afterwards.
#pragma once

#include "shell/ufCollectionViewer.h"

#include "foundation/system/omPublic_Shell.h"

namespace brs::bench {

class TMarkedGalleryViewer {
public:
    explicit TMarkedGalleryViewer(const QStringList& Files) : Gallery(NewObject<TImageCollection>(nullptr))
    {
        Gallery->CollectionName = QStringLiteral("bench");
        for (const QString& file : Files) {
            TImageItem* image = Gallery->Items()->Add();
            image->FileName = file;
            image->SetGUID(NewGUID());
        }
        Viewer.resize(1200, 800);
        Viewer.SetCollection(Gallery.get(), false);
        Viewer.ReaderPool()->WaitUntilIdle();
        Viewer.ReaderPool()->ClearQueues();
        for (int i = 0; i < Gallery->Items()->Count(); ++i) Gallery->Items()->Items(i)->SetMarked(true);
        Viewer.SyncSelection();
    }
    ~TMarkedGalleryViewer()
    {
        Viewer.Checker()->Abort();
        Viewer.ReaderPool()->WaitUntilIdle();
        Viewer.CurrentCollection = nullptr;
    }
    TMarkedGalleryViewer(const TMarkedGalleryViewer&) = delete;
    TMarkedGalleryViewer& operator=(const TMarkedGalleryViewer&) = delete;

    TOwnedPtr<TImageCollection> Gallery;
    TfraCollectionViewer Viewer;
};

}  // namespace brs::bench
