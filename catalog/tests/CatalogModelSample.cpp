/*
 * Builds sample catalogue models, serialises them to bytes, and runs given bytes through a read
 * check. FillCatalog and NestLabels shape a model in memory; Bytes and NestedBytes turn one into
 * stream data, which CatalogSeeds gathers under file names. ExerciseCatalogModelInput goes the
 * other way: it gives its input to CheckModelRead together with two callbacks, Fill for preparing
 * a model and Ask for questioning one. Ask walks the categories, their labels and the items, and
 * passes a broken rule to ReportFault.
 */
#include "CatalogModelSample.h"

#include "foundation/objects/ComponentStream.h"
#include "foundation/tests/SampleFault.h"
#include "model/uWallSched_Thumbs.h"
#include "testing/ModelReadCheck.h"

namespace brs::sample {

// Labels go into three of the eight categories only, so a filled model holds used and empty
// categories side by side.
void FillCatalog(TCatalog& Catalog)
{
    Catalog.AutoExif = true;
    Catalog.AutoExifList()->SetList({QStringLiteral("Make"), QStringLiteral("Model")});
    Catalog.AutoExtList()->SetList({QStringLiteral(".jpg")});
    Catalog.Keywords()->IsPrivate = true;
    for (TCatalogItemProps* category : {Catalog.Entities(), Catalog.Keywords(), Catalog.AutoCat()}) {
        TCatalogItemProp* label = category->Add();
        label->PropName = QStringLiteral("Label \u00e9");
        label->PropValue = QStringLiteral("A");
        label->Quick = true;
        label->SubProps()->Add()->PropName = QStringLiteral("Sub");
    }
    // The items differ on purpose: items 0 and 1 are on a fixed medium, item 2 is on the swappable
    // "DISC" with serial 14. Ratings run 1 to 3, sizes 1000 to 3000, and only item 1 carries two
    // place-holder types.
    for (int i = 0; i < 3; ++i) {
        TCatalogItem* item = Catalog.CatalogItems()->Add();
        item->FileName = QStringLiteral("/p/img%1.jpg").arg(i);
        item->MediumType = i == 2 ? mtSwapable : mtFixed;
        item->MediumName = i == 2 ? QStringLiteral("DISC") : QString();
        item->MediumSerial = i * 7;
        item->Rating = i + 1;
        item->DateTimeStamp = 45000 + i;
        item->FileStamp = 45000.5 + i;
        item->FileSize = 1000u * (i + 1);
        item->ImageDescription()->SetList({QStringLiteral("line")});
        item->UDF2 = QStringLiteral("640x480");
        item->PlaceHolders = i == 1 ? TCatalogVersionPlaceHolderTypes{phtAlbumDisplay, phtWebDisplay}
                                    : TCatalogVersionPlaceHolderTypes{phtNone};
        item->ThumbStream = QByteArray("\xFF\xD8\xFF\xD9", 4);
        item->Definition()->Add()->PropName = QStringLiteral("link");
    }
}

// Works downwards by moving level into the sub-labels of the label just added. Depth 3 gives L0
// holding L1 holding L2, whose own sub-labels stay empty; depth 0 leaves the model as it was.
void NestLabels(TCatalog& Catalog, int Depth)
{
    TCatalogItemProps* level = Catalog.Entities();
    for (int i = 0; i < Depth; ++i) {
        TCatalogItemProp* label = level->Add();
        label->PropName = QStringLiteral("L%1").arg(i);
        level = label->SubProps();
    }
}

namespace {

QByteArray Bytes(TCatalog& Catalog, bool Compressed)
{
    TModelStream stream;
    stream.open(QIODevice::ReadWrite);
    Catalog.ToStream(stream, Compressed);
    return stream.data();
}

// The plain form of a nested model, written by hand past the writer's own nesting limit.
QByteArray NestedBytes(int Depth)
{
    // The writer is asked for 60 levels at most, so the deepest label it names is L59. Greater
    // depths are spliced into the finished bytes below.
    TOwnedPtr<TCatalog> catalog(NewObject<TCatalog>());
    NestLabels(*catalog, std::min(Depth, 60));
    QByteArray bytes = Bytes(*catalog, false);
    if (Depth <= 60) return bytes;
    // Each further level: one more label whose sub-labels hold the rest.
    const QByteArray open = QByteArray("\x08SubProps", 9) + char(vaCollection) + char(vaList) + QByteArray("\x08PropName", 9) +
                            char(vaString) + QByteArray("\x01x", 2);
    // Two end marks for each opened level: the first ends the label's properties, the second ends
    // the collection that holds it.
    const QByteArray close = QByteArray(1, char(vaNull)) + QByteArray(1, char(vaNull));
    // Strings carry their length in a leading byte, so the search text has to include the 8 and
    // the 3 to match the stored form of L59's name.
    const QByteArray marker = QByteArray("\x08PropName", 9) + char(vaString) + QByteArray("\x03L59", 4);
    const qsizetype at = bytes.indexOf(marker);
    if (at < 0) return bytes;
    QByteArray extra;
    // All openings come before all closings, which makes the levels nest instead of standing side
    // by side. Depth 250 adds 190 of each; an unequal number would leave the rest of the stream
    // misread.
    for (int i = 60; i < Depth; ++i) extra += open;
    for (int i = 60; i < Depth; ++i) extra += close;
    // Inserted straight after the name of L59, while its property list is still open, so the extra
    // levels become its sub-labels and its remaining properties follow them.
    bytes.insert(at + marker.size(), extra);
    return bytes;
}

void Fill(TCatalog& Catalog) { FillCatalog(Catalog); }

// Recurses through a label collection and ends at collections without labels. Depth is 0 for a
// category and grows by one for each level. Calls whose result is dropped are made only to run
// them over whatever data was read.
void AskLabels(TCatalogItemProps& Labels, int Depth)
{
    if (Depth > 1000) ReportFault("labels nest deeper than a stream can hold", {});
    (void)Labels.PropList();
    for (int i = 0; i < Labels.Count(); ++i) {
        TCatalogItemProp* label = Labels.Items(i);
        // Only a null result is a fault. With duplicate GUIDs in the input the lookup may give
        // another label, and that is accepted.
        if (Labels.FindPropByGUID(label->GUID(), false) == nullptr) ReportFault("a label is not found by its GUID", {});
        (void)Labels.UniquePropName(label);
        (void)label->IsAutoProp();
        if (label->SubProps()->DefaultType != label->CatalogType()) ReportFault("sub-labels lost their type", {});
        AskLabels(*label->SubProps(), Depth + 1);
    }
}

void Ask(TCatalog& Catalog)
{
    // The order must match that of Categories(), because the two arrays are compared index by
    // index.
    static const QString* const fixed[8] = {&catalog_guids::Entities, &catalog_guids::Events, &catalog_guids::Keywords,
                                            &catalog_guids::Objects,  &catalog_guids::Styles, &catalog_guids::Others,
                                            &catalog_guids::Places,   &catalog_guids::AutoCatalog};
    const std::array<TCatalogItemProps*, 8> categories = Catalog.Categories();
    for (size_t i = 0; i < categories.size(); ++i) {
        if (categories[i]->GUID() != *fixed[i]) ReportFault("a category lost its fixed identity", {});
        AskLabels(*categories[i], 0);
    }
    // Nine is the item collection plus the eight categories. Collections of sub-labels must not
    // add to it, however many were read.
    if (Catalog.RegisteredClasses()->Count() != 9) ReportFault("the model's registry changed", {});
    (void)Catalog.MustAutoCatalog();
    TCatalogItems* items = Catalog.CatalogItems();
    for (int i = 0; i < items->Count(); ++i) {
        TCatalogItem* item = items->Items(i);
        if (items->FindFileName(item->Key()) == nullptr) ReportFault("an item is not found by its file", {});
        // The item's GUID may come straight from damaged input, and the thumbnail path depends on
        // it. An empty path is accepted; any other must hold no ".." and belong to an item whose
        // GUID has the proper form.
        const QString thumb = item->ThumbFileName();
        if (!thumb.isEmpty() && (thumb.contains(QLatin1String("..")) || !IsGUIDForm(item->GUID())))
            ReportFault("a thumbnail path from a GUID that is no GUID", {});
        (void)items->CountRating(item->Rating);
        (void)items->FindPlaceHolder(phtWebDisplay);
        (void)item->IsJpeg();
        TOwnedPtr<TCatalogItem> copy(NewObject<TCatalogItem>(nullptr));
        copy->Assign(item);
        if (copy->FileName != item->FileName || copy->Definition()->Count() != item->Definition()->Count())
            ReportFault("a copied item differs", {});
        // Pushing reads no file; popping would read the image's date from whatever file the name gives.
        TOwnedPtr<TImageItem> image(NewObject<TImageItem>(nullptr));
        item->PushToImage(image.get(), false);
        // The fields are not paired by number: the item's UDF4 arrives in the image's UDF3.
        if (image->FileName != item->FileName || image->UDF3 != item->UDF4) ReportFault("a pushed record differs", {});
    }
}

}  // namespace

// The order counts as well as the names: the damage test takes the first entry as the plain form
// and the second as the compressed one.
QList<QPair<QString, QByteArray>> CatalogSeeds()
{
    TOwnedPtr<TCatalog> filled(NewObject<TCatalog>());
    FillCatalog(*filled);
    return {{QStringLiteral("catalog.bin"), Bytes(*filled, false)},
            {QStringLiteral("catalog.z"), Bytes(*filled, true)},
            {QStringLiteral("nested-60.bin"), NestedBytes(60)},
            {QStringLiteral("nested-250.bin"), NestedBytes(250)}};
}

void ExerciseCatalogModelInput(QByteArrayView Data)
{
    const QByteArray bytes = Data.toByteArray();
    // Both readings are tried on the same bytes whatever they contain, so a plain seed also serves
    // as bad input for the compressed reader, and the reverse.
    for (const bool compressed : {false, true})
        CheckModelRead<TCatalog>(bytes, compressed, Fill, Ask);
}

}  // namespace brs::sample
