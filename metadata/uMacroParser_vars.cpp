// The macro vocabulary: the base, date and image variables, and the prefix passes that replace references
// by values of the image file (%exif:, %exifmakernote:, %iptc:, %xmp:), of the user (%user:), of the clock
// (#system:) and of resources (%resource:). A pass collects the names behind its prefix in the mask (up to
// a prefix followed by no letter), works out each value once and replaces the references whose whole name
// it is; values are inserted as final pieces.
//
// The macro vocabulary: base, date and image variables (a value worked out only when its name is in the mask;
// file-name safe values on request), the prefix passes %exif:, %exifmakernote:, %iptc:, %xmp:, %user:, #system:
// and %resource: (whole names only, values inserted as final pieces), the plain reader of a file's values and
// ExpandImageMask, the image driver's order of passes.
#include "uMacroParser_expand.h"
#include "uMacroParser.h"
#include "uXMP.h"
#include "TagDictionary.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/helpers/DateFormat.h"
#include "foundation/settings/omPublic_translate.h"
#include "setup/uPublic.h"
#include "setup/uResources.h"
#include "foundation/system/FileVersionUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <mutex>

namespace brs {
Q_DECLARE_LOGGING_CATEGORY(lcMetadata)
}

namespace brs::macros {

namespace {

// The only characters a name may hold, besides the colon that NameEnd lets through for %xmp:. A
// digit, an underscore or an accented letter ends the name, so "%exif:ISO2" asks for "ISO" and
// leaves the "2" behind it in the text.
bool IsAsciiLetter(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// AddCondition gives these two marks as the values of a conditional pair, the start to the opening
// name and the end to the closing one. They belong together, so a change to one text needs the
// matching change in the other.
const QString DeleteStart = QStringLiteral("<_delete>");
const QString DeleteEnd = QStringLiteral("</_delete>");

// The end of the name behind a prefix that ends at Pos.
qsizetype NameEnd(QStringView Text, qsizetype Pos, bool Colon)
{
    while (Pos < Text.size() && (IsAsciiLetter(Text[Pos]) || (Colon && Text[Pos] == u':'))) ++Pos;
    return Pos;
}

// The distinct names behind Prefix in the mask pieces, in order, up to the first prefix followed by no name.
QStringList CollectNames(const TMacroText& Text, const QString& Prefix, bool Colon)
{
    QStringList names;
    // Names are compared in lower case but kept in their first spelling, so "%user:City
    // %user:CITY" gives the single name "City", and a question to the user shows it as the mask
    // first wrote it.
    QSet<QString> seen;
    for (const TMacroPiece& piece : Text.Pieces) {
        // Pieces that are already values are not searched, so a prefix inside an inserted value
        // starts no lookup of its own.
        if (piece.Kind != TMacroPiece::Mask) continue;
        for (qsizetype at = piece.Text.indexOf(Prefix, 0, Qt::CaseInsensitive); at >= 0;
             at = piece.Text.indexOf(Prefix, at + Prefix.size(), Qt::CaseInsensitive)) {
            const qsizetype start = at + Prefix.size();
            const qsizetype end = NameEnd(piece.Text, start, Colon);
            // A bare prefix ends the whole collection, not just this piece: "%user:City %user:
            // %user:Land" yields only "City", and later pieces are not searched either. NameEnd
            // returning its start position is the sign that no letter followed.
            if (end == start) return names;
            const QString name = piece.Text.mid(start, end - start);
            if (!seen.contains(name.toLower())) {
                seen.insert(name.toLower());
                names << name;
            }
        }
    }
    return names;
}

// Replaces every reference Prefix + name (the whole name, ignoring case) whose name has a value.
void ReplaceNames(TMacroText& Text, const QString& Prefix, bool Colon, const QHash<QString, QString>& Values)
{
    if (Values.isEmpty()) return;
    std::vector<TMacroPiece> result;
    for (TMacroPiece& piece : Text.Pieces) {
        // Values inserted by earlier passes move over untouched, which keeps them final and in
        // their place between the mask pieces.
        if (piece.Kind != TMacroPiece::Mask) {
            result.push_back(std::move(piece));
            continue;
        }
        // Everything before this position has already been moved to the result. With "a%exif:Make
        // b" and the value "X" the prefix is found at 1 and the name runs from 7 to 11, so the
        // pieces become "a", "X" and " b", and the position ends at 11.
        qsizetype from = 0;
        for (qsizetype at = piece.Text.indexOf(Prefix, 0, Qt::CaseInsensitive); at >= 0;
             at = piece.Text.indexOf(Prefix, at + 1, Qt::CaseInsensitive)) {
            if (at < from) continue;
            const qsizetype start = at + Prefix.size();
            const qsizetype end = NameEnd(piece.Text, start, Colon);
            const QString name = piece.Text.mid(start, end - start);
            const auto it = Values.constFind(name.toLower());
            // A reference without a value is stepped over while the start position stays put, so
            // its text goes out unchanged with the next mask stretch. The lookup takes the whole
            // name: a value for "Make" does not touch "%exif:MakerNote".
            if (end == start || it == Values.cend()) continue;
            if (at > from) result.push_back({TMacroPiece::Mask, piece.Text.mid(from, at - from), {}});
            // The value piece also carries the reference as it was written in the mask, prefix and
            // original case included.
            result.push_back({TMacroPiece::Value, *it, piece.Text.mid(at, end - at)});
            from = end;
            at = end - 1;
        }
        // Zero means that nothing was replaced, since a replaced reference would have moved the
        // position past its prefix; the piece is then passed on whole. When the last reference
        // ends the text there is no rest, and no empty piece is added.
        if (from == 0) {
            result.push_back(std::move(piece));
        } else if (from < piece.Text.size()) {
            result.push_back({TMacroPiece::Mask, piece.Text.mid(from), {}});
        }
    }
    Text.Pieces = std::move(result);
}

// The pass of one prefix: Value answers a name's value, or none to leave its references as they are. The
// values worked out before a failure are still inserted.
void RunPrefixPass(TMacroText& Text, const QString& Prefix, const QStringList& Names,
                   const std::function<std::optional<QString>(const QString&)>& Value)
{
    // Only XMP names may hold colons, as in "%xmp:dc:title". The same choice must reach collecting
    // and replacing, or the names found would differ from the names looked up. A colon right after
    // such a name is taken as part of it.
    const bool colon = Prefix.compare(QLatin1String("%xmp:"), Qt::CaseInsensitive) == 0;
    QHash<QString, QString> values;
    try {
        for (const QString& name : Names)
            if (std::optional<QString> value = Value(name)) values.insert(name.toLower(), *value);
    } catch (...) {
        // The insertion runs before the exception goes on, so answers already worked out are not
        // lost; together with the write-back in OverList they even reach the caller's list.
        ReplaceNames(Text, Prefix, colon, values);
        throw;
    }
    ReplaceNames(Text, Prefix, colon, values);
}

void RunPrefixPass(TMacroText& Text, const QString& Prefix,
                   const std::function<std::optional<QString>(const QString&)>& Value)
{
    // The quick test spares texts without the prefix the collecting. Names are gathered before any
    // value is asked for, so a value is worked out once however often its reference occurs.
    if (!Text.HasMaskText(Prefix)) return;
    const bool colon = Prefix.compare(QLatin1String("%xmp:"), Qt::CaseInsensitive) == 0;
    RunPrefixPass(Text, Prefix, CollectNames(Text, Prefix, colon), Value);
}

QString ReplaceLineBreaks(QString Value, const QString& LineBreak)
{
    // A null text means that line breaks stay as they are, while an empty but non-null one removes
    // them; callers must keep the two apart.
    if (LineBreak.isNull()) return Value;
    // CR LF has to go first. For two breaks in a row, CR LF CR LF, the other order would match the
    // LF CR in the middle and leave a stray CR and LF on either side. A lone CR or LF is kept.
    return Value.replace(QLatin1String("\r\n"), LineBreak).replace(QLatin1String("\n\r"), LineBreak);
}

// Runs a pass over a text list and writes the text back.
template <class Pass>
void OverList(TStrings* Text, Pass&& Run)
{
    if (!Text) return;
    TMacroText text(Text->Text());
    // The destructor writes the text back on both ways out, so a pass that throws still leaves its
    // finished replacements in the list. The guard is declared after the text it refers to and is
    // therefore destroyed before it.
    struct TWriteBack {
        TStrings* List;
        TMacroText& Text;
        ~TWriteBack() { List->SetText(Text.ToString()); }
    } writeBack{Text, text};
    Run(text);
}

// The date variables' names and formats, in their order.
struct TDateVar {
    const char* Name;
    const char* Format;  // empty: "%am"
};
// Each longer name stands before the shorter ones it begins with, "%ddd" before "%dd" before "%d",
// and AddDateVarsAndValues hands them on in this order. Keep that when adding a name, and start it
// with "%", because ParseSystemValues skips the first character.
constexpr TDateVar DateVars[] = {
    {"%ddd", "ddd"}, {"%dd", "dd"},     {"%d", "d"},   {"%mmm", "mmm"}, {"%mm", "mm"},   {"%m", "m"},
    {"%yyyy", "yyyy"}, {"%yy", "yy"},   {"%hh", "hh"}, {"%h", "h"},     {"%nn", "nn"},   {"%n", "n"},
    {"%ss", "ss"},   {"%s", "s"},       {"%zzz", "zzz"}, {"%z", "z"},   {"%am", ""},
};

// The names of DateVars as texts, made once.
const QString& DateVarName(size_t Index)
{
    // The positions match DateVars one for one, so the index must be below its size; there is no
    // check. The returned reference stays valid because the list is static.
    static const std::vector<QString> names = [] {
        std::vector<QString> list;
        for (const TDateVar& var : DateVars) list.push_back(QString::fromLatin1(var.Name));
        return list;
    }();
    return names[Index];
}

QString DateVarValue(const TDateVar& Var, TDateTime Moment)
{
    // The hour is read back from its formatted text and compared with 12: "9" gives AM, "12" gives
    // PM.
    if (!*Var.Format) return FormatDateTime(QStringLiteral("h"), Moment).toInt() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
    return FormatDateTime(QString::fromLatin1(Var.Format), Moment);
}

// Which names occur in a mask (ignoring case); every name occurs in no mask. The mask's "%" signs are
// found once, and a name that begins with one is compared only there.
class TMaskNames {
public:
    // Only the pointer is kept, so the mask must outlive this object and stay unchanged, or the
    // stored positions no longer fit. A null mask makes Occurs answer true for every name, so that
    // all values are worked out.
    explicit TMaskNames(const QString* Mask) : FMask(Mask)
    {
        if (!Mask) return;
        for (qsizetype i = Mask->indexOf(u'%'); i >= 0; i = Mask->indexOf(u'%', i + 1)) FPercents.push_back(i);
    }
    bool Occurs(QStringView Name) const
    {
        if (!FMask) return true;
        // The stored positions help only names that begin with "%"; any other name needs a search
        // of the whole mask.
        if (Name.isEmpty() || Name[0] != u'%') return FMask->contains(Name, Qt::CaseInsensitive);
        for (const qsizetype at : FPercents)
            if (MacroNameAt(*FMask, at, Name)) return true;
        return false;
    }

private:
    const QString* FMask;
    std::vector<qsizetype> FPercents;
};

// The names of a conditional pair: %X, %/X, %NotX, %/NotX.
struct TConditionNames {
    explicit TConditionNames(const QString& Name)
        : Names{u'%' + Name, QStringLiteral("%/") + Name, QStringLiteral("%Not") + Name, QStringLiteral("%/Not") + Name}
    {
    }
    QString Names[4];
};

// Sets the four names of a condition so that the branch that does not apply gets the delete marks.
// With EXIF absent, "%EXIFExists" becomes the start mark and "%/EXIFExists" the end mark, while
// the two "Not" names become empty; with EXIF present it is the reverse.
void AddCondition(TMacroVars& Vars, const TConditionNames& Condition, const TMaskNames& Mask,
                  const std::function<bool()>& Holds)
{
    const QString(&names)[4] = Condition.Names;
    bool any = false;
    for (const QString& n : names) any |= Mask.Occurs(n);
    // The test runs only when at least one of the four names is in the mask, which spares reading
    // the image for unused conditions. If none is, all four values are empty.
    const bool holds = any && Holds();
    Vars.Add(names[0], holds || !any ? QString() : DeleteStart, true);
    Vars.Add(names[1], holds || !any ? QString() : DeleteEnd, true);
    Vars.Add(names[2], holds && any ? DeleteStart : QString(), true);
    Vars.Add(names[3], holds && any ? DeleteEnd : QString(), true);
}

// Digits from all over the text are run together, so "IMG_0042-2" gives "00422"; leading zeros
// stay, and a text without digits gives an empty result.
QString DigitsOnly(const QString& Text)
{
    QString result;
    for (const QChar c : Text)
        if (c >= u'0' && c <= u'9') result += c;
    return result;
}

// ---- Reading a file's values ---------------------------------------------------------------------------

class TPlainFileValues : public IMacroFileValues {
public:
    explicit TPlainFileValues(QString FileName) : FFileName(std::move(FileName)) {}
    QString ExifValue(const QString& Name, TTifIFDTypes Kinds) override { return Document().TagValueByName(Name, Kinds); }
    QString IPTCValue(const QString& Name) override
    {
        TTagEntry row;
        // The dictionary turns the name into a dataset number, and the file's tags are searched
        // for that number. A tag with several values answers with them joined, such as "sea,
        // beach". An unknown name and a missing tag both give an empty text.
        if (!FindIPTCTagEntryByName(Name, row)) return QString();
        const TTifTags* tags = Document().IPTC()->Tags();
        for (int i = 0; i < tags->Count(); ++i)
            if (tags->Items(i)->TagNumber == row.Number) return tags->Items(i)->DatasetValues().join(QLatin1String(", "));
        return QString();
    }
    QString XMPValue(const QString& Name) override
    {
        // The object is made before loading and kept even if loading fails, so a file that cannot
        // be read is tried once, not again for each name.
        if (!FXMP) {
            FXMP = std::make_unique<TXMP>(true);
            FXMP->SetUseXMPModel(false);
            FXMP->Silent = true;
            const QFileInfo info(FFileName);
            // A side file with the same base name in the same folder takes the place of the image:
            // for "a.b.jpg" it is "a.b.xmp". Without one, the image file itself is read.
            const QString side = info.dir().filePath(info.completeBaseName() + QLatin1String(".xmp"));
            try {
                FXMP->Load(QFileInfo::exists(side) ? side : FFileName, FFileName, true);
            } catch (const Exception& e) {
                // A failed load is only logged. The lookups go on with whatever the object holds,
                // so one unreadable file does not stop the expansion of a mask.
                qCDebug(lcMetadata) << "XMP of" << FFileName << "not read:" << e.Message();
            }
        }
        const TMacroParam* param = FXMP->XMPDesign()->FindCommand(Name, true);
        return param ? param->StrContent() : QString();
    }

private:
    TTif& Document()
    {
        // As with XMP, the object stays after a failed load, and later calls return it without a
        // second attempt. The file name and the size limit must be set before loading.
        if (!FTif) {
            FTif.reset(NewObject<TTif>(nullptr));
            FTif->FileName = FFileName;
            FTif->DataSizeLimit = 5120;
            try {
                FTif->Load(true, false);
            } catch (const Exception& e) {
                qCDebug(lcMetadata) << "metadata of" << FFileName << "not read:" << e.Message();
            }
        }
        return *FTif;
    }
    QString FFileName;
    TOwnedPtr<TTif> FTif;
    std::unique_ptr<TXMP> FXMP;
};

// Guards the factory held by FileValuesFactory, which does no locking itself; take this lock
// before touching the reference it returns.
std::mutex FactoryGuard;
TMacroFileValuesFactory& FileValuesFactory()
{
    static TMacroFileValuesFactory factory;
    return factory;
}

const QString& PrefixOf(TMacroParser::TFilePass Pass)
{
    // The pass is used as the index, so the texts must stand in the order of the TFilePass values.
    // The closing colon keeps "%exif:" from matching the start of "%exifmakernote:".
    static const QString prefixes[] = {QStringLiteral("%exif:"), QStringLiteral("%exifmakernote:"),
                                       QStringLiteral("%iptc:"), QStringLiteral("%xmp:")};
    return prefixes[Pass];
}

}  // namespace

std::unique_ptr<IMacroFileValues> PlainMacroFileValues(const QString& FileName)
{
    return std::make_unique<TPlainFileValues>(FileName);
}

TMacroFileValuesFactory SetMacroFileValuesFactory(TMacroFileValuesFactory Factory)
{
    // The former factory is returned so that a caller can put it back later. Setting an empty one
    // brings back the plain reader.
    const std::lock_guard lock(FactoryGuard);
    return std::exchange(FileValuesFactory(), std::move(Factory));
}

std::unique_ptr<IMacroFileValues> MacroFileValuesOf(const QString& FileName)
{
    // The factory is copied under the lock and called after its release, so that slow work in it
    // holds nobody up and it may itself set another factory without a deadlock.
    TMacroFileValuesFactory factory;
    {
        const std::lock_guard lock(FactoryGuard);
        factory = FileValuesFactory();
    }
    return factory ? factory(FileName) : PlainMacroFileValues(FileName);
}

// ---- Variables ---------------------------------------------------------------------------------------------

QString TMacroParser::WidthFromDim(const QString& Dimension)
{
    // "4000x3000" gives "4000" here and "3000" in HeightFromDim. Only a small "x" separates, and
    // without one both results are empty.
    const qsizetype x = Dimension.indexOf(u'x');
    return x < 0 ? QString() : Dimension.left(x);
}

QString TMacroParser::HeightFromDim(const QString& Dimension)
{
    const qsizetype x = Dimension.indexOf(u'x');
    return x < 0 ? QString() : Dimension.mid(x + 1);
}

void TMacroParser::InitBaseVars(TMacroVars& Vars, const TMacroPersonalData* Personal, const QString* Mask)
{
    // This name marks that the base variables are already in, so a second call adds nothing.
    // InitImageVars for lists relies on the check to keep them out.
    if (Vars.Names.contains(QLatin1String("%PersonalName"))) return;
    const TMacroPersonalData none;
    const TMacroPersonalData& p = Personal ? *Personal : none;
    const TMaskNames mask(Mask);
    // Every name is added, even one that the mask lacks; that one just gets an empty value, and
    // its possibly costly function is not called.
    auto add = [&](const QString& Name, const std::function<QString()>& Value) {
        Vars.Add(Name, mask.Occurs(Name) ? Value() : QString());
    };
    add(QStringLiteral("%ProgramName"), [] { return ProgramTitle(); });
    add(QStringLiteral("%ProgramVersion"), [] { return FileVersion(); });
    add(QStringLiteral("%PersonalName"), [&] { return p.Name; });
    add(QStringLiteral("%PersonalEMail"), [&] { return p.EMail; });
    add(QStringLiteral("%PersonalWebsite"), [&] { return p.WebSite; });
    add(QStringLiteral("%PersonalPhone"), [&] { return p.Phone; });
    add(QStringLiteral("%PersonalAddress"), [&] { return p.Address; });
    add(QStringLiteral("%PersonalCompany"), [&] { return p.Company; });
    add(QStringLiteral("%PersonalNotes"), [&] {
        // Each line, the last one too, is ended by CR LF before the conversion to HTML. Without
        // notes a non-breaking space is given instead of an empty text.
        const QString notes = p.Notes.isEmpty() ? QString() : p.Notes.join(QLatin1String("\r\n")) + QLatin1String("\r\n");
        return notes.isEmpty() ? QStringLiteral("&nbsp;") : FormatAsHTML(notes);
    });
    add(QStringLiteral("%Today"), [] { return FormatDateTime(QStringLiteral("ddddd"), TMacroParser::Now()); });
}

void TMacroParser::AddDateVarsAndValues(TMacroVars& Vars, const std::function<TDateTime()>& Moment, const QString* Mask)
{
    // Filled at the first date name that occurs and then shared, so the moment is asked for at
    // most once, and not at all for a mask without dates. This matters because the function may
    // have to fetch an image's photo date.
    std::optional<TDateTime> moment;
    const TMaskNames mask(Mask);
    for (size_t i = 0; i < std::size(DateVars); ++i) {
        const QString& name = DateVarName(i);
        if (!mask.Occurs(name)) {
            Vars.Add(name, QString());
            continue;
        }
        if (!moment) moment = Moment();
        Vars.Add(name, DateVarValue(DateVars[i], *moment));
    }
}

void TMacroParser::InitImageVars(TMacroVars& Vars, IMacroImage& Image, const TMacroPersonalData* Personal,
                                 const QString& Number, const QString* Mask, bool AsFileName)
{
    InitBaseVars(Vars, Personal, Mask);
    // Width, height, dimension and the orientation test all draw on this one answer, so the image
    // is asked for its dimension once at most.
    std::optional<QString> dimension;
    auto dim = [&]() -> const QString& {
        if (!dimension) dimension = Image.Dimension();
        return *dimension;
    };
    const QString fileName = Image.FileName();
    const QFileInfo info(fileName);
    const QString baseName = info.completeBaseName();
    const TMaskNames mask(Mask);
    // With AsFileName the value is made fit for a file name, unless the variable opts out.
    // %FilePath and %AudioFileName do, since their folder separators have to survive.
    auto add = [&](const QString& Name, const std::function<QString()>& Value, bool Safe = true) {
        QString value = mask.Occurs(Name) ? Value() : QString();
        Vars.Add(Name, AsFileName && Safe ? FileNameSafe(value) : value);
    };
    add(QStringLiteral("%ImageName"), [&] { return Image.ImageName(); });
    add(QStringLiteral("%ImageDescription"), [&] {
        QString text;
        for (const QString& line : Image.ImageDescription()) text += line + QLatin1String("\r\n");
        return text;
    });
    // A number given by the caller wins over the image's own index.
    add(QStringLiteral("%ImageNumber"), [&] { return Number.isEmpty() ? QString::number(Image.Index()) : Number; });
    add(QStringLiteral("%ImageWidth"), [&] { return WidthFromDim(dim()); });
    add(QStringLiteral("%ImageHeight"), [&] { return HeightFromDim(dim()); });
    add(QStringLiteral("%FilePath"), [&] {
        if (fileName.isEmpty()) return QString();
        QString path = info.path();
        while (path.size() > 1 && (path.endsWith(u'/') || path.endsWith(u'\\'))) path.chop(1);
        return path;
    }, false);
    add(QStringLiteral("%FileName"), [&] { return baseName; });
    add(QStringLiteral("%FileNumber"), [&] { return DigitsOnly(baseName); });
    add(QStringLiteral("%FileExtension"), [&] { return info.suffix().trimmed(); });
    add(QStringLiteral("%ImageDimension"), [&] { return dim(); });
    add(QStringLiteral("%ImageFileSize"), [&] { return QString::number(Image.FileSize()); });
    add(QStringLiteral("%ImageFileStamp"), [&] { return FormatDateTime(QStringLiteral("c"), Image.FileStamp()); });
    add(QStringLiteral("%ImagePhotoDate"), [&] { return FormatDateTime(QStringLiteral("c"), Image.PhotoDate()); });
    add(QStringLiteral("%OriginalImageDimension"), [&] { return Image.ImageDimensions(); });
    add(QStringLiteral("%OriginalImageFileSize"), [&] { return Image.ImageFileSize(); });
    // Shared by the EXIF condition and %ImageEXIF, so that both see the same answer from one
    // query.
    std::optional<bool> hasExif;
    auto exif = [&] {
        if (!hasExif) hasExif = Image.HasExif();
        return *hasExif;
    };
    static const TConditionNames exifExists(QStringLiteral("EXIFExists"));
    AddCondition(Vars, exifExists, mask, exif);
    add(QStringLiteral("%ImageEXIF"), [&] { return exif() ? Image.ShortExif() : QString(); });
    static const TConditionNames iptcExists(QStringLiteral("IPTCExists"));
    AddCondition(Vars, iptcExists, mask, [&] { return Image.HasIPTC(); });
    static const TConditionNames xmpExists(QStringLiteral("XMPExists"));
    AddCondition(Vars, xmpExists, mask, [&] { return Image.HasXMP(); });
    std::optional<bool> hasWave;
    auto wave = [&] {
        if (!hasWave) hasWave = Image.HasWave();
        return *hasWave;
    };
    static const TConditionNames audioExists(QStringLiteral("AudioExists"));
    AddCondition(Vars, audioExists, mask, wave);
    add(QStringLiteral("%AudioFileName"), [&] {
        if (!wave() || fileName.isEmpty()) return QString();
        const qsizetype dot = fileName.lastIndexOf(u'.');
        // A dot counts as the start of an extension only after the last separator:
        // "D:/my.pics/photo" becomes "D:/my.pics/photo.WAV" and is not cut at "my".
        const qsizetype slash = std::max(fileName.lastIndexOf(u'/'), fileName.lastIndexOf(u'\\'));
        return (dot > slash ? fileName.left(dot) : fileName) + QLatin1String(".WAV");
    }, false);
    // Portrait when the width is below the height; an empty or unreadable size counts as landscape.
    auto portrait = [&] {
        bool wOk = false, hOk = false;
        const double w = WidthFromDim(dim()).toDouble(&wOk);
        const double h = HeightFromDim(dim()).toDouble(&hOk);
        // "3000x4000" is portrait; a square of "3000x3000" is not. The landscape condition below
        // is the plain negation, so exactly one of the two holds for any image.
        return wOk && hOk && w < h;
    };
    static const TConditionNames isPortrait(QStringLiteral("IsPortrait"));
    AddCondition(Vars, isPortrait, mask, portrait);
    static const TConditionNames isLandscape(QStringLiteral("IsLandscape"));
    AddCondition(Vars, isLandscape, mask, [&] { return !portrait(); });
    static const QString udfNames[5] = {QStringLiteral("%ImageUDF1"), QStringLiteral("%ImageUDF2"),
                                        QStringLiteral("%ImageUDF3"), QStringLiteral("%ImageUDF4"),
                                        QStringLiteral("%ImageUDF5")};
    for (int i = 1; i <= 5; ++i)
        add(udfNames[i - 1], [&] { return Image.UDF(i); });
    add(QStringLiteral("%FirstOnPage"), [&] { return QString::number(Image.Index()); });
    // The date variables follow the photo date, whereas %Today and the #system: names follow the
    // clock.
    AddDateVarsAndValues(Vars, [&] { return Image.PhotoDate(); }, Mask);
}

void TMacroParser::InitBaseVars(TStrings* Names, TStrings* Values, const TMacroPersonalData* Personal)
{
    // Both lists are filled in step, a name and its value at the same index, so callers must not
    // change one without the other.
    if (!Names || !Values || Names->IndexOf(QStringLiteral("%PersonalName")) >= 0) return;
    TMacroVars vars;
    InitBaseVars(vars, Personal);
    for (int i = 0; i < vars.Count(); ++i) {
        Names->Add(vars.Names[i]);
        Values->Add(vars.Values[i]);
    }
}

void TMacroParser::AddDateVarsAndValues(TStrings* Names, TStrings* Values, TDateTime Moment)
{
    if (!Names || !Values) return;
    TMacroVars vars;
    AddDateVarsAndValues(vars, [Moment] { return Moment; });
    for (int i = 0; i < vars.Count(); ++i) {
        Names->Add(vars.Names[i]);
        Values->Add(vars.Values[i]);
    }
}

void TMacroParser::InitImageVars(IMacroImage& Image, const TMacroPersonalData* Personal, const QString& Number,
                                 TStrings* Values, TStrings* Names)
{
    if (!Names || !Values) return;
    TMacroVars vars;
    // The marker name is placed in the fresh set to make InitBaseVars skip the base variables the
    // lists already hold. Values and Markers are brought to the same length so that the indexes
    // agree, and the copying starts behind the placeholder to avoid a duplicate.
    if (Names->IndexOf(QStringLiteral("%PersonalName")) >= 0) vars.Names << QStringLiteral("%PersonalName");
    const int skip = vars.Names.size();
    vars.Values.resize(skip);
    vars.Markers.resize(static_cast<size_t>(skip));
    InitImageVars(vars, Image, Personal, Number);
    for (int i = skip; i < vars.Count(); ++i) {
        Names->Add(vars.Names[i]);
        Values->Add(vars.Values[i]);
    }
}

// ---- The passes -------------------------------------------------------------------------------------------

void TMacroParser::ParseFileValues(TMacroText& Text, TFilePass Pass, IMacroFileValues* Values,
                                   const QString& LineBreak, bool AsFileName)
{
    // Without a source of values the references stay in the text as written.
    if (!Values) return;
    RunPrefixPass(Text, PrefixOf(Pass), [&](const QString& Name) -> std::optional<QString> {
        QString value;
        switch (Pass) {
        case fpExif: value = Values->ExifValue(Name, AllIFDTypes); break;
        // The same reader call as for %exif:, but narrowed to the maker notes; %exif: searches all
        // kinds of directories.
        case fpExifMakerNote: value = Values->ExifValue(Name, TTifIFDTypes{itMakerNotes}); break;
        case fpIPTC: value = Values->IPTCValue(Name); break;
        case fpXMP: value = Values->XMPValue(Name); break;
        }
        if (value.isEmpty()) value = EmptyValueText();
        value = ReplaceLineBreaks(value, LineBreak);
        return AsFileName ? FileNameSafe(value) : value;
    });
}

namespace {

void FileValuesOverList(TStrings* Text, const QString& FileName, TMacroParser::TFilePass Pass, const QString& LineBreak)
{
    // The prefix is looked for before a reader is made, so a text without it costs no file access.
    // Each call makes its own reader; ExpandImageMask instead uses the image as the one source for
    // all four passes.
    if (!Text || FileName.isEmpty() || !Text->Text().contains(PrefixOf(Pass), Qt::CaseInsensitive)) return;
    const std::unique_ptr<IMacroFileValues> values = MacroFileValuesOf(FileName);
    OverList(Text, [&](TMacroText& text) { TMacroParser::ParseFileValues(text, Pass, values.get(), LineBreak); });
}

}  // namespace

void TMacroParser::ParseExifValues(TStrings* Text, const QString& FileName, const QString& LineBreak)
{
    FileValuesOverList(Text, FileName, fpExif, LineBreak);
}

void TMacroParser::ParseExifMakerNoteValues(TStrings* Text, const QString& FileName, const QString& LineBreak)
{
    FileValuesOverList(Text, FileName, fpExifMakerNote, LineBreak);
}

void TMacroParser::ParseIPTCValues(TStrings* Text, const QString& FileName, const QString& LineBreak)
{
    FileValuesOverList(Text, FileName, fpIPTC, LineBreak);
}

void TMacroParser::ParseXMPValues(TStrings* Text, const QString& FileName, const QString& LineBreak)
{
    FileValuesOverList(Text, FileName, fpXMP, LineBreak);
}

void TMacroParser::ParseUserValues(TMacroText& Text, const QString& FileName, const QString& LineBreak,
                                   TStrings* Remembered)
{
    // Without a file the user is not asked, and the references remain.
    if (FileName.isEmpty()) return;
    RunPrefixPass(Text, QStringLiteral("%user:"), [&](const QString& Name) -> std::optional<QString> {
        QString value;
        bool found = false;
        // The colon belongs to the key, so "City" does not match an entry for "CityName". The
        // first match counts, and only its first colon separates: "City:Rome: old" gives "Rome:
        // old".
        const QString key = Name + u':';
        for (int i = 0; Remembered && i < Remembered->Count(); ++i) {
            const QString& entry = (*Remembered)[i];
            if (entry.startsWith(key, Qt::CaseInsensitive)) {
                value = entry.mid(entry.indexOf(u':') + 1);
                found = true;
                break;
            }
        }
        if (!found) {
            QString answer;
            const QString caption = TranslateText(QStringLiteral("Input value for %s")).replace(QLatin1String("%s"), Name);
            if (InputQuery(caption, Name, answer) && !answer.isEmpty()) value = answer;
            if (value.isEmpty()) value = EmptyValueText();
        }
        value = ReplaceLineBreaks(value, LineBreak);
        if (Remembered && !found) Remembered->Add(key + value);
        return value;
    });
}

void TMacroParser::ParseUserValues(TStrings* Text, const QString& FileName, const QString& LineBreak,
                                   TStrings* Remembered)
{
    if (FileName.isEmpty()) return;
    OverList(Text, [&](TMacroText& text) { ParseUserValues(text, FileName, LineBreak, Remembered); });
}

void TMacroParser::ParseSystemValues(TMacroText& Text)
{
    // One reading of the clock serves all names of the pass, so hours, minutes and seconds belong
    // to the same moment.
    std::optional<TDateTime> now;
    RunPrefixPass(Text, QStringLiteral("#system:"), [&](const QString& Name) -> std::optional<QString> {
        for (const TDateVar& var : DateVars)
            if (Name.compare(QLatin1String(var.Name + 1), Qt::CaseInsensitive) == 0) {
                if (!now) now = TMacroParser::Now();
                return DateVarValue(var, *now);
            }
        return std::nullopt;
    });
}

void TMacroParser::ParseSystemValues(TStrings* Text)
{
    OverList(Text, [](TMacroText& text) { ParseSystemValues(text); });
}

void TMacroParser::ParseResources(TMacroText& Text, THTMLResources* Resources, const TStoredResourceEvent& Stored,
                                  const QString& TargetFolder)
{
    const QString prefix = QStringLiteral("%resource:");
    if (!Text.HasMaskText(prefix)) return;
    QStringList names = CollectNames(Text, prefix, false);
    // Longest first, as the names were always worked.
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    // The sorted names are handed over directly, because the shorter form of the pass would
    // collect them again in mask order. A resource referenced several times is stored once per
    // pass.
    RunPrefixPass(Text, prefix, names, [&](const QString& Name) -> std::optional<QString> {
        THTMLResource* resource = Resources ? Resources->FindResource(Name) : nullptr;
        // A missing resource shows up as this text in the output, while a resource that gives no
        // file leaves its reference as it was.
        if (!resource) return QStringLiteral("unknown resource");
        const QString folder = QDir(TargetFolder).filePath(QStringLiteral("Resources"));
        const QString file = resource->Store(folder, QString());
        // The handler is called before the test for an empty name, so it has to cope with an empty
        // text.
        if (Stored) Stored(file);
        if (file.isEmpty()) return std::nullopt;
        // The link is relative to the target folder, so the output and its "Resources" folder can
        // be moved together.
        return RelativeHTMLPath(TargetFolder, file);
    });
}

void TMacroParser::ParseResources(TStrings* Text, THTMLResources* Resources, const TStoredResourceEvent& Stored,
                                  const QString& TargetFolder)
{
    OverList(Text, [&](TMacroText& text) { ParseResources(text, Resources, Stored, TargetFolder); });
}

QString TMacroParser::ExpandImageMask(const QString& Mask, IMacroImage& Image, const TMacroPersonalData* Personal,
                                      const QString& Number, TStrings* UserValues, const TMacroScriptObjects* Objects,
                                      bool AsFileName)
{
    // The mask's lines, each ended by CR LF (a mask of one line needs no list).
    QString mask;
    if (Mask.contains(u'\r') || Mask.contains(u'\n')) {
        TStringList lines;
        lines.SetText(Mask);
        mask = lines.Text();
    } else if (!Mask.isEmpty()) {
        mask = Mask + QLatin1String("\r\n");
    }
    TMacroText text(mask);
    TMacroVars vars;
    // The variables are worked out against the mask as given, before any pass changes the text. A
    // name that appears only inside an inserted value therefore does not cause its value to be
    // fetched.
    InitImageVars(vars, Image, Personal, Number, &mask, AsFileName);
    const QString fileName = Image.FileName();
    ParseUserValues(text, fileName, QString(), UserValues);
    // The image itself answers the file passes; with an empty file name they get null and do
    // nothing.
    IMacroFileValues* values = fileName.isEmpty() ? nullptr : &Image;
    for (const TFilePass pass : {fpExif, fpExifMakerNote, fpIPTC, fpXMP})
        ParseFileValues(text, pass, values, QString(), AsFileName);
    ParseSystemValues(text);
    // Variables follow the prefix passes, and code blocks come last so that they run on a text
    // whose values are already in place.
    ReplaceMacroVars(text, vars);
    ParseCodeBlocks(text, Objects);
    QString result = text.ToString();
    while (result.endsWith(QLatin1String("\r\n"))) result.chop(2);
    return result;
}

}  // namespace brs::macros
