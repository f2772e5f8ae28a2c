// The catalogue's copies of the items' IPTC fields and XMP properties: reading and writing the stored IPTC rows
// of an item, applying the queued IPTC requests to the image files, and writing the stored XMP rows of an item
// from an XMP document.
//
// TKVDM's stored IPTC and XMP values: EnumIPTCTagsForItem, WriteIPTCTagsForItem (one row per field, "SubRef",
// "QVOWav", "QVOThumb" passed over), SyncIPTC (the queued requests written into the files through TIPTCTags; a
// request waits for its medium, goes once applied or when its item is gone, and a file that cannot be written
// stops the run with the rest kept), WriteXMPTagsForItem (every property of the tree but the grouping nodes)
#include "kvDataModule.h"
#include "kvOperation.h"
#include "kvSqlite.h"
#include "uCatalog.h"

#include "metadata/uXMP.h"
#include "model/uWallSched_IPTC.h"

namespace brs {

namespace {

// Names that an IPTC list may carry but that are no IPTC fields of a file.
bool IsStoredIPTCField(const QString& Name)
{
    for (const char* other : {"SubRef", "QVOWav", "QVOThumb"})
        if (Name.compare(QLatin1String(other), Qt::CaseInsensitive) == 0) return false;
    return true;
}

// A queued request to change one IPTC field of one item's file.
struct TIPTCRequest {
    QString GUID;
    QString ImageGUID;
    QString TagName;
    QString TagValue;
};

}  // namespace

// ---- Stored IPTC values --------------------------------------------------------------------------------------

bool TKVDM::EnumIPTCTagsForItem(TCatalogItem* Item, TIPTCTags* Tags)
{
    RequireCatalogue();
    if (!Item || !Tags) return false;
    Statement& rows = FDb->Named("dsIPTCForItem").Bind("AGUID", Item->GUID());
    StatementScope scope(rows);
    bool any = false;
    while (rows.Step()) {
        Tags->AddIPTCValue(TextOrEmpty(rows, "IPTC_TagName"), TextOrEmpty(rows, "IPTC_TagValue"));
        any = true;
    }
    return any;
}

bool TKVDM::WriteIPTCTagsForItem(TCatalogItem* Item, TIPTCTags* Tags)
{
    RequireCatalogue();
    if (!Item || !Tags) return false;
    TOperation operation(*this);
    for (int i = 0; i < Tags->Count(); ++i) {
        const TIPTCTag* tag = Tags->Items(i);
        if (!IsStoredIPTCField(tag->IPTCTagName)) continue;
        const auto bind = [&](Statement& Query) -> Statement& {
            return Query.Bind("AImageGUID", Item->GUID())
                .Bind("ATagName", tag->IPTCTagName)
                .Bind("AValue", tag->IPTCTagValue)
                .Bind("AMaxSize", qint64(tag->MaxLength))
                .Bind("ADescription", tag->IPTCTagDescription);
        };
        bind(FDb->Named("IPTC.Update")).Execute();
        if (FDb->Changes() == 0) bind(FDb->Named("IPTC.Insert")).Bind("AGUID", TOMService::NewGUID()).Execute();
    }
    operation.Commit();
    return true;
}

void TKVDM::SyncIPTC()
{
    RequireCatalogue();
    std::vector<TIPTCRequest> requests;
    {
        Statement& rows = FDb->Named("dsSyncIPTC");
        StatementScope scope(rows);
        while (rows.Step())
            requests.push_back({rows.Text("GUID"), TextOrEmpty(rows, "ImageGUID"), TextOrEmpty(rows, "IPTC_TagName"),
                                TextOrEmpty(rows, "IPTC_TagValue")});
    }
    TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
    TOwnedPtr<TIPTCTags> tags(NewObject<TIPTCTags>());
    for (const TIPTCRequest& request : requests) {
        const bool found = FindItemByGUID(request.ImageGUID, item.get());
        const bool caption = request.TagName.compare(QLatin1String("ImageCaption"), Qt::CaseInsensitive) == 0;
        if (found) {
            TOwnedPtr<TImageItem> image(NewObject<TImageItem>(nullptr));
            item->PushToImage(image.get(), false);
            // The request waits for its medium.
            if (!image->MediumLoaded()) continue;
            tags->Clear();
            tags->ReadFromFile(image->FileName, true);
            if (!tags->AddIPTCValue(request.TagName, request.TagValue)) {
                // A name no IPTC field has can never be applied.
                qCWarning(lcCatalog).noquote()
                    << QStringLiteral("The queued IPTC request for %1 names no IPTC field (\"%2\"); it is dropped")
                           .arg(image->FileName, request.TagName);
            } else if (!tags->WriteToFile(image->FileName)) {
                throw ECatalogError(QStringLiteral("The IPTC field %1 could not be written into \"%2\": the file is missing, "
                                                   "read-only or cannot hold IPTC data")
                                        .arg(request.TagName, image->FileName));
            }
        }
        TOperation operation(*this);
        if (found && caption) {
            item->ImageDescription()->SetText(request.TagValue);
            StoreItemToDataBase(item.get(), 0);
        }
        FDb->Named("SyncIPTC.Delete").Bind("AGUID", request.GUID).Execute();
        operation.Commit();
    }
}

// ---- Stored XMP values ---------------------------------------------------------------------------------------

bool TKVDM::WriteXMPTagsForItem(TCatalogItem* Item, TPersistent* Document)
{
    RequireCatalogue();
    auto* xmp = dynamic_cast<TXMP*>(Document);
    if (!Item || !xmp || !xmp->XMPDesign()) return false;
    TOperation operation(*this);
    // Depth first, each property before its children; a grouping node's children are written, not the node.
    std::vector<TMacroParam*> pending;
    const auto pushChildren = [&](TMacroParams* Params) {
        if (!Params) return;
        for (int i = Params->Count() - 1; i >= 0; --i) pending.push_back(Params->GetItems(i));
    };
    pushChildren(xmp->XMPDesign()->Params());
    while (!pending.empty()) {
        TMacroParam* param = pending.back();
        pending.pop_back();
        if (param->ParamType != macros::ptGroup) {
            const QString value = param->DataStrContent();
            const auto bind = [&](Statement& Query) -> Statement& {
                return Query.Bind("AImageGUID", Item->GUID()).Bind("AProperty", param->ParamCommand).Bind("AValue", value);
            };
            bind(FDb->Named("XMP.Update")).Execute();
            if (FDb->Changes() == 0) bind(FDb->Named("XMP.Insert")).Bind("AGUID", TOMService::NewGUID()).Execute();
        }
        pushChildren(param->SubParamsIfAny());
    }
    operation.Commit();
    return true;
}

}  // namespace brs
