// The image record's macro values: ParseMask, the record as the engine reads it, and the options' expander.
#include "uWallSched_Macros.h"
#include "uWallSched_Collections.h"
#include "uWallSched_Exif.h"
#include "uWallSched_IPTC.h"
#include "uWallSched_Options.h"
#include "uWallSched_ScriptObjects.h"

#include "foundation/helpers/omPublic_Text.h"
#include "metadata/uXMP.h"

#include <QLoggingCategory>

namespace brs {

Q_DECLARE_LOGGING_CATEGORY(lcModel)

using namespace macros;

namespace {

constexpr int ValueLimit = 5120;

// Answers the engine's questions lazily: nothing is read when it is built, and what a question
// reads (document, packet, presence of the medium) stays for the later ones. A source therefore
// suits one expansion; changes made to the file after the first read are not seen.
class TImageMacroSource : public IMacroImage {
public:
    // The record is only referred to here, so it must outlive the source.
    explicit TImageMacroSource(TImageItem& Item) : FItem(Item) {}
    // A source that owns its scratch record.
    explicit TImageMacroSource(TOwnedPtr<TImageItem> Owned) : FItem(*Owned), FOwned(std::move(Owned)) {}

    QString FileName() override { return FItem.FileName; }
    QString ImageName() override { return FItem.GetImageName(); }
    QStringList ImageDescription() override { return FItem.ImageDescription()->List(); }
    QString UDF(int Index) override
    {
        // Index counts from 1: UDF(1) gives UDF1 and UDF(5) gives UDF5, while 0 or 6 gives an
        // empty text. The array holds pointers, so no field is copied except the one asked for.
        const QString* fields[] = {&FItem.UDF1, &FItem.UDF2, &FItem.UDF3, &FItem.UDF4, &FItem.UDF5};
        return Index >= 1 && Index <= 5 ? *fields[Index - 1] : QString();
    }
    int Index() override { return FItem.Index(); }
    QString Dimension() override
    {
        // A loaded graphic goes before the stored size: one of 800 by 600 pixels gives "800x600"
        // whatever ImageSize holds. ImageDimensions never looks at the graphic.
        if (const TDibGraphic* graphic = FItem.Graphic(); graphic && !graphic->IsEmpty())
            return QStringLiteral("%1x%2").arg(graphic->Width()).arg(graphic->Height());
        return ImageDimensions();
    }
    QString ImageDimensions() override
    {
        // A stored "0x0" counts as unknown, like an empty text. Only then is the full document
        // read, since the conditional operator evaluates just the chosen side.
        return FItem.ImageSize.isEmpty() || FItem.ImageSize == QLatin1String("0x0") ? ReadExifDimensionsFrom(FItem, Document())
                                                                                    : FItem.ImageSize;
    }
    uint32_t FileSize() override { return FItem.FileSize; }
    QString ImageFileSize() override { return FItem.ImageFileSize(); }
    TDateTime FileStamp() override { return FItem.FileStamp; }
    // The stored date, else the date of the document (kept in the record as GetPhotoDate keeps it).
    TDateTime PhotoDate() override
    {
        // While the model is being saved even a date of 0 is returned as it stands, so that saving
        // neither opens image files nor changes the record.
        if (FItem.CleanExifPhotoDate() > 0 || ModelSaving()) return FItem.CleanExifPhotoDate();
        TDateTime date = 0;
        if (!FItem.FileName.isEmpty()) {
            try {
                // The quick document is enough for this date. When reading the date throws, it
                // stays 0 and the fallback below gets its turn.
                date = Document(false).PhotoExifDate();
            } catch (const Exception& e) {
                qCDebug(lcModel) << "photo date of" << FItem.FileName << "not read:" << e.Message();
            }
        }
        // Without an EXIF date: the packet's, then the file's stamp.
        if (date == 0) date = DetermineExifPhotoDateFrom(FItem, Document());
        // Asking for the date thus changes the record, also when the date found is 0.
        FItem.SetPhotoDate(date);
        return date;
    }
    // Present() is asked first, so that no document is read for a medium that is not there.
    bool HasExif() override { return Present() && Document(false).HasExif(); }
    QString ShortExif() override { return Present() ? Document().ShortExifString(QStringLiteral(" "), false) : QString(); }
    bool HasIPTC() override { return FItem.CanUpdateExif() && Document().HasIPTC(); }
    bool HasXMP() override { return FItem.HasXMP(); }
    bool HasWave() override { return FItem.HasWave(); }
    // A tag not in the main or EXIF directories is looked for in the whole document.
    QString ExifValue(const QString& Name, TTifIFDTypes Kinds) override
    {
        if (!Present()) return QString();
        // Kinds without itBase and itExif cannot be answered by the quick document, so this goes
        // straight to the full one.
        if (!Kinds.Contains(itBase) && !Kinds.Contains(itExif)) return Document().TagValueByName(Name, Kinds);
        // With itBase or itExif among the kinds the quick document is tried first. An empty value
        // leads to a second search only while FFull is false; once the full document is loaded,
        // this line has already searched it.
        const QString value = Document(false).TagValueByName(Name, Kinds);
        return value.isEmpty() && !FFull ? Document().TagValueByName(Name, Kinds) : value;
    }
    QString IPTCValue(const QString& Name) override { return IPTCValueOf(Document(), Name); }
    QString XMPValue(const QString& Name) override
    {
        if (!FPacket) {
            // The packet is set before it is loaded, so a failed load is not tried again. Its
            // parameters are cleared then, and each later question finds nothing instead of a
            // half-read packet.
            FPacket = std::make_unique<TXMP>(false);
            try {
                if (!FItem.LoadXMPPacket(*FPacket)) FPacket->XMPDesign()->Params()->Clear();
            } catch (const Exception& e) {
                qCDebug(lcModel) << "XMP of" << FItem.FileName << "not read:" << e.Message();
                FPacket->XMPDesign()->Params()->Clear();
            }
        }
        const TMacroParam* param = FPacket->XMPDesign()->FindCommand(Name, true);
        return param ? param->StrContent() : QString();
    }

private:
    bool Present()
    {
        // The optional tells "not asked yet" from "not there": MediumLoaded is asked once, and a
        // false answer is kept as well.
        if (!FPresent) FPresent = FItem.MediumLoaded();
        return *FPresent;
    }
    // The document of the record's EXIF file, read once: with Full false its main and EXIF directories may
    // do (the first questions of most masks); a full one is read when a question needs more.
    TTif& Document(bool Full = true)
    {
        // A quick question followed by a full one reads the file twice, a full one first reads it
        // once, because a full document also serves quick questions. The step from quick to full
        // may replace the document, so don't keep a returned reference across another call.
        if (!FTif || (Full && !FFull)) {
            try {
                FItem.InitExif(FTif, ValueLimit, !Full);
            } catch (const Exception& e) {
                qCDebug(lcModel) << "metadata of" << FItem.FileName << "not read:" << e.Message();
                // A new, empty document stands in for one that cannot be read, so callers always
                // get a valid reference.
                FTif.reset(NewObject<TTif>(nullptr));
            }
            // Set after a failure too: a failed full read is not repeated, while a failed quick
            // one is still followed by one full attempt.
            FFull = Full;
        }
        return *FTif;
    }
    // Must stay declared before FOwned: members are initialised in this order, so the owning
    // constructor binds the reference before the pointer is moved away.
    TImageItem& FItem;
    TOwnedPtr<TImageItem> FOwned;
    TOwnedPtr<TTif> FTif;
    std::unique_ptr<TXMP> FPacket;
    std::optional<bool> FPresent;
    // Says something only once FTif is set.
    bool FFull = false;
};

// The running number: NumberOffset + the record's position, padded with "0".
QString RunningNumber(TImageItem& Item, int NumberOffset, int NumberLength)
{
    const int position = Item.Index();
    int digits = NumberLength;
    if (const TImageCollection* collection = Item.ImageCollection()) {
        // Length 0 takes the width from the collection: with Images() at 120, offset 1 and
        // position 4 the result is "005".
        if (digits == 0) digits = static_cast<int>(QString::number(collection->Images()).size());
        return AddLeadingChars(QString::number(int64_t(NumberOffset) + position), u'0', digits, false);
    }
    if (digits == 0) digits = static_cast<int>(QString::number(position).size());
    // Without a collection a negative position adds nothing to the offset. The sum is made in 64
    // bits, so a large offset cannot overflow an int.
    return AddLeadingChars(QString::number(int64_t(NumberOffset) + std::max(position, 0)), u'0', digits, false);
}

}  // namespace

TMacroPersonalData MacroPersonalData(const TOptions* Options)
{
    TMacroPersonalData data;
    if (!Options) return data;
    data.Name = Options->PersonalName;
    data.EMail = Options->PersonalEMail;
    data.WebSite = Options->PersonalWebSite;
    data.Phone = Options->PersonalPhone;
    data.Address = Options->PersonalAddress;
    data.Company = Options->PersonalCompany;
    data.Notes = Options->PersonalNotes()->List();
    return data;
}

std::unique_ptr<IMacroImage> NewImageMacroSource(TImageItem& Item) { return std::make_unique<TImageMacroSource>(Item); }

QString TImageItem::ParseMask(const QString& Mask, TOptions* Options, int NumberOffset, int NumberLength,
                              TStrings* UserValues, TCustomScriptObjects* ScriptObjects, bool AsFileName)
{
    // One source serves the whole mask, so its tags share one document and one packet.
    TImageMacroSource source(*this);
    const TMacroPersonalData personal = MacroPersonalData(Options);
    TMacroScriptObjects objects;
    for (int i = 0; ScriptObjects && i < ScriptObjects->Count(); ++i) {
        const TCustomScriptObject* entry = ScriptObjects->Items(i);
        // An entry of the caller's named "ImageItem", in any letter case, is left out, so that the
        // name stands for this record alone.
        if (entry->ObjectName.compare(QLatin1String("ImageItem"), Qt::CaseInsensitive) != 0)
            objects.emplace_back(entry->ObjectName, entry->ObjectRef);
    }
    objects.emplace_back(QStringLiteral("ImageItem"), this);
    // The running number is worked out beforehand, whether or not the mask uses it.
    return TMacroParser::ExpandImageMask(Mask, source, &personal, RunningNumber(*this, NumberOffset, NumberLength),
                                         UserValues, &objects, AsFileName);
}

void InstallModelMacros()
{
    SetOptionsMacroExpander([](TOptions& Options, const QString& Text) {
        // Gathered anew at each call, so changed options show in the next expansion.
        const TMacroPersonalData personal = MacroPersonalData(&Options);
        TMacroVars vars;
        TMacroParser::InitBaseVars(vars, &personal, &Text);
        TMacroText text(Text);
        TMacroParser::KVParseVars(text, vars);
        return text.ToString();
    });
    SetMacroFileValuesFactory([](const QString& FileName) -> std::unique_ptr<IMacroFileValues> {
        // The scratch record has no owner and moves into the source, which is used after this
        // function returns and frees the record with itself.
        TOwnedPtr<TImageItem> scratch(NewObject<TImageItem>(nullptr));
        scratch->FileName = FileName;
        return std::make_unique<TImageMacroSource>(std::move(scratch));
    });
}

}  // namespace brs
