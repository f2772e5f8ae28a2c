// The small pictures and the two cursors many views share, loaded by the application set-up from the
// program's resources (":/brisval/BITMAP/<name>.png", ":/brisval/CURSOR/<name>.png") and freed by its
// tear-down. In a transparent picture the colour of the lower-left pixel is not drawn.
#pragma once

#include <QCursor>
#include <QImage>

namespace brs {

extern QImage FolderBitmap, FolderUpBitmap, SelectedBitmap, UnSelectedBitmap, CatalogBitmap;
extern QImage RatingStar0, RatingStar1, RatingStar2, RatingStar3, RatingStar4, RatingStar5;
extern QImage MenuBumpBitmap, PenBitmap, LockBitmap, CheckBitmap, SpeakerBitmap, PreviewBitmap, VersionBitmap,
    OfflineBitmap, OnlineBitmap;

// The numbers views select the shared cursors by.
constexpr int crNoCursor = 30, crFootprint = 31;

// A bitmap resource as a picture; with Transparent the lower-left pixel's colour becomes transparent.
// Raises EFOpenError "Resource <name> not found" when the program has no such resource.
QImage LoadResourceBitmap(const QString& Name, bool Transparent);
// Loads the pictures of the table in its order (the folder pictures first, as the set-up needs them).
void LoadSharedPictures();
void FreeSharedPictures();
// The shared cursor of that number (the footprint, the invisible one); the arrow for any other number.
QCursor SharedCursor(int Index);

}  // namespace brs
