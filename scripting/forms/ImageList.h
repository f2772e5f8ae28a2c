// TImageList: the pictures, all of one size, that menus and item views of designed forms show by index.
// Forms store the pictures as the binary property "Pictures": the count as a 32-bit little-endian number,
// then each picture as its length (32-bit little-endian) and its PNG file. A stored list that does not read
// (a length past the end, a picture that is no PNG or larger than MaxImageListSide, more pixels than
// MaxImageListPixels, bytes left over) fails the load with a message that says which picture.
#pragma once

#include "ScriptControls.h"

#include <QIcon>
#include <QImage>

namespace brs::script {

class TPicture;

// Pictures one list holds at most, the largest side a stored picture may have, and the pixels of all its
// pictures together (64 MB of memory).
inline constexpr int MaxImageListCount = 4096;
inline constexpr int MaxImageListSide = 1024;
inline constexpr qint64 MaxImageListPixels = 16 * 1024 * 1024;

class TImageList : public TComponent {
    BRS_CLASS(TImageList, TComponent)
public:
    explicit TImageList(TComponent* AOwner) : TComponent(AOwner) {}

    // The size of every picture; a picture added is scaled into it (keeping its proportions, centred).
    int Width = 16;
    int Height = 16;

    int Count() const { return static_cast<int>(FImages.size()); }
    // Adds the picture (scaled to the list's size); answers its index. Raises when the picture is empty or
    // the list full (by count or pixels).
    int Add(TPicture* Image);
    int AddImage(const QImage& Image);
    // EListError out of range.
    void Delete(int Index);
    void Clear();
    // The picture at Index; a null image out of range (an item's ImageIndex may point anywhere).
    QImage Image(int Index) const;
    QIcon Icon(int Index) const;
    // Grows with every change, so that views can tell when to show their pictures again.
    int ChangeCount() const { return FChangeCount; }

    void DefineProperties(TFiler& Filer) override;
    // The stored form of the pictures, and reading it back (raises EReadError on damaged data).
    QByteArray SavePictures() const;
    void LoadPictures(const QByteArray& Data);

private:
    void Changed() { ++FChangeCount; }
    qint64 Pixels() const;
    std::vector<QImage> FImages;
    int FChangeCount = 0;
};

// A version stamp of a list's pictures for a view's "what is shown" record: empty without a list.
QString ImageListStamp(const TImageList* List);

}  // namespace brs::script
