// Values derived from a document's tags and its text summaries: camera model, pixel dimensions, the date
// taken, ISO, lens and exposure, the one-line and the file summary, and the dump of the directories with
// the dictionary's tables. Missing tags give empty texts; nothing here raises for a damaged document.
//
// Derived values and summaries: CameraModel, Dimensions, PhotoDate, PhotoExifDate, ExifDateToDateTime, ISOValue,
// LensInformation, ExposureTime, ShortExifString, LongExifString, DumpExif with the maker-note table choice.
#include "ukvTif.h"

#include "TagDictionary.h"
#include "TagTables.h"
#include "TifRead.h"
#include "foundation/system/FileFacts.h"
#include "foundation/system/omPublic_File.h"
#include "foundation/helpers/omPublic_Text.h"

#include <QFileInfo>
#include <optional>

namespace brs {

namespace {

// Turns the tags of a document already read into values for display and sorting, and into text
// summaries. The single values come mostly from formatted tag lookups that give an empty text for
// a missing tag, so fallbacks are chosen by testing for empty. PhotoDate feeds PhotoExifDate,
// which has ExifDateToDateTime parse the text, and both summaries are put together from the single
// values. For Canon, ISOValue searches the output of DumpExif, so DumpExif must not call ISOValue
// in turn. The maker-note directory is shared state that ISOValue may fill even though it is
// const.
const QString Separator = QStringLiteral(" = ");

// A text of zeros such as "0000:00:00 00:00:00" counts as no date, just like a missing tag.
bool IsUnsetDate(const QString& date) { return date.isEmpty() || date.startsWith(QLatin1String("0000")); }

// A whole number of the text, or none.
std::optional<int64_t> Integer(const QString& text)
{
    bool ok = false;
    // The whole text must be a number: " 12 " gives 12, while "12a" and an empty text give none.
    // The flag is needed because a failed conversion also returns 0.
    const int64_t value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<int64_t>(value) : std::nullopt;
}

// The tag's formatted value through an entry of a table, empty when the table has no entry for it.
QString Formatted(const TTifTag& tag, const TTagTable& table)
{
    TTagEntry entry;
    return FindTagEntry(table, tag.TagNumber, entry) ? FormatTagValue(tag, entry) : QString();
}

// The lines of one directory dumped with a table: "caption = value", "INLINE;" lists as lines of their own.
void DumpDirectory(const TTifIFD& ifd, const TTagTable& table, TStrings& list)
{
    int dumped = 0;
    // The try encloses the loop, so a tag that raises ends this directory only; the lines added
    // before it stay and the caller goes on with the next directory.
    try {
        for (int i = 0; i < ifd.Tags()->Count(); ++i) {
            const TTifTag& tag = *ifd.Tags()->Items(i);
            TTagEntry entry;
            // Left out are values of more than 3072 bytes, tag number 0, tags the table does not
            // know and entries named "Skip". The entry filled here is used for the caption and the
            // value below.
            if (tag.Data.size() >= 3073 || tag.TagNumber == 0 || !FindTagEntry(table, tag.TagNumber, entry) ||
                entry.Name.compare(QLatin1String("Skip"), Qt::CaseInsensitive) == 0)
                continue;
            const QString line = entry.Caption() + Separator + FormatTagValue(tag, entry);
            const QString inlineMark = QStringLiteral("INLINE;");
            // A tag that expands to a list drops its own caption with everything up to the mark.
            // Its items, already in "caption = value" form, become single lines closed by an empty
            // one; ISOValue relies on this to find an item at the start of a line.
            if (const qsizetype at = line.indexOf(inlineMark); at >= 0) {
                for (const QString& item : FromCommaText(line.mid(at + inlineMark.size()))) list.Add(item);
                list.Add(QString());
            } else {
                list.Add(line);
            }
            ++dumped;
        }
    } catch (const Exception& e) {
        qCDebug(lcMetadata) << "A directory is dumped in part:" << e.Message();
    }
    if (dumped > 0) list.Add(QStringLiteral(" "));
}

}  // namespace

TDateTime ExifDateToDateTime(const QString& Text)
{
    // "yyyy:mm:dd hh:nn:ss" with sub-second digits from position 21: a fraction of a second, so "5" and
    // "50" are 500 ms and "123" is 123 ms.
    const auto field = [&Text](int from, int length) { return Integer(Text.mid(from, length)); };
    // The positions are fixed and the characters between the fields are not checked, so
    // "2020-05-01T10:20:30" is read the same as "2020:05:01 10:20:30".
    const auto year = field(0, 4), month = field(5, 2), day = field(8, 2);
    const auto hour = field(11, 2), minute = field(14, 2), second = field(17, 2);
    // 0 stands for no date throughout. A text with the date alone also ends here, since its time
    // fields are empty.
    if (!year || !month || !day || !hour || !minute || !second) return 0;
    int msec = 0;
    if (Text.size() >= 20) {
        // Index 19 is the separator that PhotoDate writes, so the digits start at 20. Only three
        // are used: "123456" counts as 123 ms. A character that is no digit rejects the whole
        // date, not just the fraction.
        const QString digits = Text.mid(20, 3);
        for (const QChar c : digits)
            if (!c.isDigit()) return 0;
        if (!digits.isEmpty()) msec = int(*Integer(digits) * (digits.size() == 1 ? 100 : digits.size() == 2 ? 10 : 1));
    }
    TDateTime date = 0, time = 0;
    // The ranges are checked here: month 13 or hour 25 passes the parsing above but gives 0.
    if (!TryEncodeDate(int(*year), int(*month), int(*day), date) ||
        !TryEncodeTime(int(*hour), int(*minute), int(*second), msec, time))
        return 0;
    return ComposeDateTime(date, time);
}

QString TTif::CameraModel() const { return TagValue(272, AllIFDTypes); }

QString TTif::Dimensions() const
{
    // Width and height fall back separately to the pixel dimensions of the Exif tags when the main
    // tags give nothing.
    QString width = TagValue(256, AllIFDTypes), height = TagValue(257, AllIFDTypes);
    if (width.isEmpty()) width = TagValue(40962, AllIFDTypes);
    if (height.isEmpty()) height = TagValue(40963, AllIFDTypes);
    if (width.isEmpty()) return QString();
    const TTifTag* orientation = FindTag(274, AllIFDTypes);
    // A missing orientation, or one that does not read as a whole number, counts as 1, the upright
    // picture.
    const int64_t turn = orientation ? orientation->IntegerValue().value_or(1) : 1;
    // The size is given as the picture is seen: 4000 by 3000 with orientation 6 becomes
    // "3000x4000", with orientation 3 it stays "4000x3000".
    return turn == 1 || turn == 3 ? width + QLatin1Char('x') + height : height + QLatin1Char('x') + width;
}

QString TTif::PhotoDate() const
{
    // Each date tag is paired with its own sub-second tag, in order of preference: original,
    // digitized, then last change. The first date that is set wins, so a fraction is never
    // combined with the date of another pair.
    static const int sources[][2] = {{36867, 37521}, {36868, 37522}, {306, 37520}};
    for (const auto& [dateTag, subTag] : sources) {
        const QString date = TagValue(dateTag, AllIFDTypes);
        if (IsUnsetDate(date)) continue;
        const QString sub = TagValue(subTag, AllIFDTypes);
        // The fraction is joined with a colon: "2020:05:01 10:20:30" and "12" give "2020:05:01
        // 10:20:30:12", which ExifDateToDateTime reads as 120 ms. An unusable fraction is dropped
        // and the date kept.
        return !sub.isEmpty() && IsValidNumberString(sub, false) ? date + QLatin1Char(':') + sub : date;
    }
    return QString();
}

TDateTime TTif::PhotoExifDate() const
{
    const QString date = PhotoDate();
    return IsUnsetDate(date) ? 0 : ExifDateToDateTime(date);
}

QString TTif::ISOValue() const
{
    // The standard tag decides as soon as it is present; the maker notes are consulted only
    // without it.
    if (const TTifTag* iso = FindTag(34855, AllIFDTypes)) return iso->Value().ToString();
    const QString make = CameraMake().left(5);
    if (make.compare(QLatin1String("NIKON"), Qt::CaseInsensitive) == 0) {
        // The notes are read on demand when the document was read without them.
        if (FExifMarkerNotesIFD->Tags()->Count() == 0) const_cast<TTif*>(this)->ParseMakerNotes(nullptr, nullptr, 0);
        const TTifTag* tag = FExifMarkerNotesIFD->FindTag(2);
        const QString text = tag ? tag->Value().ToString() : QString();
        // The value may be a list of two numbers, of which the larger is taken: "0,200" gives
        // "200". If either part is no whole number, the text is returned unchanged.
        if (const qsizetype comma = text.indexOf(QLatin1Char(',')); comma >= 0) {
            const auto a = Integer(text.left(comma)), b = Integer(text.mid(comma + 1));
            if (a && b) return QString::number(std::max(*a, *b));
        }
        return text;
    }
    if (make.compare(QLatin1String("CANON"), Qt::CaseInsensitive) == 0) {
        TStringList dump;
        DumpExif(dump, AllIFDTypes);
        for (int i = 0; i < dump.Count(); ++i) {
            const QString line = dump[i];
            // The match includes the separator, so a caption that merely begins with ISO is not
            // taken. The first such line wins: "ISO = 400" gives "400".
            if (line.left(6).compare(QLatin1String("ISO = "), Qt::CaseInsensitive) == 0)
                return line.mid(line.indexOf(Separator) + Separator.size());
        }
    }
    return QString();
}

QString TTif::LensInformation() const
{
    if (FindTag(50736, AllIFDTypes)) return TagValueByName(QStringLiteral("LensInfo"), AllIFDTypes);
    const QString make = CameraMake();
    // TagValueByName sends the name "LensInformation" back to this method unless the make equals
    // NIKON as a whole. This comparison must stay the same as the one there; if it accepted more
    // makes than that one, the two would call each other without end.
    if (make.compare(QLatin1String("NIKON"), Qt::CaseInsensitive) == 0)
        return TagValueByName(QStringLiteral("LensInformation"), TTifIFDTypes{itMakerNotes});
    if (make.compare(QLatin1String("CANON"), Qt::CaseInsensitive) == 0)
        return TagValueByName(QStringLiteral("LensShortFocal"), TTifIFDTypes{itMakerNotes}) + QLatin1Char('-') +
               TagValueByName(QStringLiteral("LensLongFocal"), TTifIFDTypes{itMakerNotes}) + QStringLiteral(" mm");
    return QString();
}

QString TTif::ExposureTime() const
{
    // The fallback applies both when the tag is missing and when its formatted value is empty.
    const QString time = TagValueByName(QStringLiteral("ExposureTime"), AllIFDTypes);
    return time.isEmpty() ? TagValueByName(QStringLiteral("ShutterSpeedValue"), AllIFDTypes) : time;
}

// The Separator parameter hides the constant of the same name and stands between the items here,
// not between label and value.
QString TTif::ShortExifString(const QString& Separator, bool WithLabels) const
{
    QString result = CameraMake();
    if (!result.isEmpty()) result += QLatin1Char('-');
    result += CameraModel();
    // The separator is written only after earlier text, so a document without make and model does
    // not start with one.
    const auto append = [&](const QString& labelled, const QString& plain, const QString& value) {
        if (!result.isEmpty()) result += Separator;
        result += (WithLabels ? labelled : plain) + value;
    };
    // Ten characters keep the date part of "yyyy:mm:dd hh:nn:ss" and drop the time.
    if (const TTifTag* date = FindTag(306, AllIFDTypes))
        append(QStringLiteral("Date/Time: "), QString(), date->Value().ToString().left(10));
    const auto tableItem = [&](int number, const QString& label) {
        if (const TTifTag* tag = FindTag(number, AllIFDTypes)) {
            TTagEntry entry;
            if (FindTagEntry(ExifTagTable, number, entry)) append(label, QString(), FormatTagValue(*tag, entry));
        }
    };
    tableItem(37386, QStringLiteral("Focal Length: "));
    tableItem(33437, QStringLiteral("F-Number: "));
    tableItem(33434, QStringLiteral("Exposure Time: "));
    if (const QString iso = ISOValue(); !iso.isEmpty()) append(QStringLiteral("ISO: "), QStringLiteral("ISO-"), iso);
    // Flash does not go through tableItem because it keeps a prefix, "Flash-", even without
    // labels.
    if (const TTifTag* flash = FindTag(37385, AllIFDTypes)) {
        TTagEntry entry;
        if (FindTagEntry(ExifTagTable, 37385, entry))
            append(QStringLiteral("Flash: "), QStringLiteral("Flash-"), FormatTagValue(*flash, entry));
    }
    return result;
}

QString TTif::LongExifString() const
{
    const TFileFacts facts = ReadFileFacts(FileName);  // size and date from one look at the file
    const std::pair<const char*, QString> lines[] = {
        {"File Name", QFileInfo(FileName).fileName()},
        {"File Size", GetSizeString(facts.FileBytes, 0, true)},
        {"File Date", DateTimeToStr(facts.Stamp)},
        {"Photo Date", PhotoDate()},
        {"Maker", CameraMake()},
        {"Model", CameraModel()},
        {"Dimensions", Dimensions()},
        {"Exposure Time", TagValue(33434, AllIFDTypes)},
        {"Focal Length", TagValue(37386, AllIFDTypes)},
        {"F-Number", TagValue(33437, AllIFDTypes)},
        {"Metering Mode", TagValue(37383, AllIFDTypes)},
        {"ISO", ISOValue()},
        {"Flash", TagValue(37385, AllIFDTypes)},
    };
    QString text;
    // Every label is written, with nothing after " = " when its value is empty, so the number and
    // order of lines are the same for each document. Lines end in a carriage return alone.
    for (const auto& [label, value] : lines) text += QLatin1String(label) + Separator + value + QLatin1Char('\r');
    return text;
}

namespace {

// The maker-note table of the dump, by the make's first five letters; none for other makes.
const TTagTable* DumpMakerTable(const TTif& tif, const QString& make)
{
    // Five letters are compared in upper case, so the names in the list below must be exactly five
    // capitals; "Olympus" is found as "OLYMP".
    const QString prefix = make.left(5).toUpper();
    if (prefix == QLatin1String("NIKON")) {
        // The type recorded for the maker notes decides first; the Exif version is asked only when
        // the type is none of these three.
        const QString type = tif.MakerNotes()->IFDType;
        if (type == QLatin1String("1")) return &Nikon1TagTable;
        if (type == QLatin1String("2") || type == QLatin1String("3")) return &Nikon3TagTable;
        // A version that is no number counts as none.
        const TTifTag* version = tif.FindTag(36864, AllIFDTypes);
        const auto number = version ? Integer(version->Value().ToString()) : std::nullopt;
        // "0220" reads as 220 and takes the Nikon3 table; "0210", or no version at all, takes
        // Nikon1. MakerNoteTable, used for lookups by number and name, takes Nikon3 for every
        // Nikon.
        return number && *number > 210 ? &Nikon3TagTable : &Nikon1TagTable;
    }
    static const std::pair<const char*, const TTagTable*> makers[] = {
        {"CANON", &CanonTagTable}, {"OLYMP", &OlympusTagTable}, {"MINOL", &OlympusTagTable},
        {"KONIC", &OlympusTagTable}, {"CASIO", &CasioTagTable}, {"FUJIF", &FujiTagTable},
        {"SEIKO", &SeikoTagTable}, {"SANYO", &SanyoTagTable}};
    for (const auto& [name, table] : makers)
        if (prefix == QLatin1String(name)) return table;
    return nullptr;
}

}  // namespace

void TTif::DumpExif(TStrings& List, TTifIFDTypes Kinds) const
{
    // Lines are appended and the list is not cleared first. When either test fails nothing is
    // added, not even the IPTC part.
    if (!HasMetaData() || !HasExif()) return;
    if (ByteOrder == tboIntel) List.Add(QStringLiteral("Intel Byte Order"));
    else if (ByteOrder == tboMotorola) List.Add(QStringLiteral("Motorola Byte Order"));
    if (Kinds.Contains(itBase))
        for (int i = 0; i < FIFDs->Count(); ++i) DumpDirectory(*FIFDs->Items(i), ExifTagTable, List);
    if (Kinds.Contains(itExif)) DumpDirectory(*FExifIFD, ExifTagTable, List);
    if (Kinds.Contains(itMakerNotes))
        if (const TTifTag* make = FindTag(271, AllIFDTypes)) {
            // A make without a table has no maker-note lines, but the blank line after this part
            // is still added.
            if (const TTagTable* table = DumpMakerTable(*this, make->Value().ToString()))
                DumpDirectory(*FExifMarkerNotesIFD, *table, List);
            List.Add(QStringLiteral(" "));
        }
    if (Kinds.Contains(itIPTC)) {
        List.Add(QStringLiteral(" "));
        // The blank line above is added whenever IPTC is asked for, the heading and the tags only
        // when the document has them.
        if (HasIPTC()) {
            List.Add(QStringLiteral(" IPTC Segment Available!\r\n"));
            DumpDirectory(*FIPTCIFD, IPTCTagTable, List);
        }
    }
}

}  // namespace brs
