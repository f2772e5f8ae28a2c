// Macro expansion: TMacroParser turns a text with placeholders ("%ImageName", "%yyyy", "%exif:Model",
// "%user:Client", "#system:hh", "%resource:logo", conditional pairs and "%code" ... "%/code" blocks) into
// final text. The mask's own text is the only place where names, references, delete markers and code blocks
// are looked for: every value inserted (file metadata, record fields, answers, script results) is final and
// never searched again, so a value can neither run as a script nor expand into other values.
//
// The record, the personal data of the options, the stored-file callback of the resources and the scripter
// reach the engine through the small interfaces below; the data model implements them.
//
// Macro expansion: TMacroParser over a text in pieces (TMacroText: the mask's own text, inserted values, delete
// markers), so that names, references, markers and code blocks are looked for only in the mask and every inserted
// value is final; KVParseVars (the longest name at each place, the delete blocks, the lists left sorted),
// NextPrefixedName, FormatAsHTML, RelativeHTMLPath, the empty-value text ("EmptyDataValue"), MacroLock, the
// scripter of code blocks behind IMacroScripter (a factory the script bindings set; the engine scripter with the
// run-time libraries until then, whose blocks reach a record's published properties) and the code-block pass,
// which builds each block's source from the mask with values as string-literal data or numbers and refuses any
// other place; the interfaces the data model implements (IMacroImage, IMacroFileValues, the personal data); the
// unit's start and end.
#pragma once

#include "foundation/objects/Classes.h"
#include "metadata/ukvTif.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace brs {
class THTMLResources;
}

namespace brs::script {
class TatPascalScripter;
}

namespace brs::macros {

class EMacroError : public Exception { using Exception::Exception; };

// ---- The text under expansion -------------------------------------------------------------------------

// The text in pieces: the mask's own text, inserted values (with the placeholder they stand for) and delete
// markers that a conditional variable inserted. Only mask pieces are searched.
struct TMacroPiece {
    enum TKind { Mask, Value, Marker };
    TKind Kind = Mask;
    QString Text;
    QString Source;  // the placeholder a value or marker stands for
};

class TMacroText {
public:
    TMacroText() = default;
    explicit TMacroText(const QString& Mask) { if (!Mask.isEmpty()) Pieces.push_back({TMacroPiece::Mask, Mask, {}}); }
    QString ToString() const;
    bool HasMaskText(QStringView What) const;  // case-insensitively in a mask piece
    std::vector<TMacroPiece> Pieces;
};

// Variable lists with the marker flag of conditional variables: a marker value counts as a delete marker,
// any other value is text.
struct TMacroVars {
    QStringList Names;
    QStringList Values;
    std::vector<bool> Markers;
    void Add(const QString& Name, const QString& Value, bool IsMarker = false)
    {
        Names << Name;
        Values << Value;
        Markers.push_back(IsMarker);
    }
    int Count() const { return static_cast<int>(Names.size()); }
};

// ---- What the engine asks of the program ----------------------------------------------------------------

// The personal data of the options ("%Personal..."); a default-made one is the options' defaults.
struct TMacroPersonalData {
    QString Name, EMail, WebSite, Phone, Address, Company;
    QStringList Notes;
};

// Values of one image file: EXIF tags by dictionary name (within Kinds), IPTC datasets by name and XMP
// properties by command; empty when absent or unreadable. One object serves a whole expansion, so the file
// is read once; XMP is read only when asked for.
class IMacroFileValues {
public:
    virtual ~IMacroFileValues() = default;
    virtual QString ExifValue(const QString& Name, TTifIFDTypes Kinds) = 0;
    virtual QString IPTCValue(const QString& Name) = 0;
    virtual QString XMPValue(const QString& Name) = 0;
};
// The values of a file name; the data model installs one that reads through a scratch image record (side
// files, offline copies); without one the file itself is read.
using TMacroFileValuesFactory = std::function<std::unique_ptr<IMacroFileValues>(const QString& FileName)>;
TMacroFileValuesFactory SetMacroFileValuesFactory(TMacroFileValuesFactory Factory);
std::unique_ptr<IMacroFileValues> MacroFileValuesOf(const QString& FileName);
// The plain reader: one document of the file, and its ".xmp" side file or packet for XMP.
std::unique_ptr<IMacroFileValues> PlainMacroFileValues(const QString& FileName);

// The image record as the image variables read it.
class IMacroImage : public IMacroFileValues {
public:
    virtual QString FileName() = 0;
    virtual QString ImageName() = 0;
    virtual QStringList ImageDescription() = 0;
    virtual QString UDF(int Index) = 0;  // 1 to 5
    virtual int Index() = 0;             // in its collection; -1 outside a list
    virtual QString Dimension() = 0;     // the loaded bitmap's "WxH", else ImageDimensions
    virtual QString ImageDimensions() = 0;
    virtual uint32_t FileSize() = 0;
    virtual QString ImageFileSize() = 0;  // the display text
    virtual TDateTime FileStamp() = 0;
    virtual TDateTime PhotoDate() = 0;
    virtual bool HasExif() = 0;
    virtual QString ShortExif() = 0;
    virtual bool HasIPTC() = 0;
    virtual bool HasXMP() = 0;
    virtual bool HasWave() = 0;
};

// What code blocks run in. The default is the engine's scripter with the run-time libraries; the script
// bindings install a factory of the program's scripter.
class IMacroScripter {
public:
    virtual ~IMacroScripter() = default;
    virtual void AddObject(const QString& Name, TPersistent* Object) = 0;
    virtual void RemoveObject(const QString& Name) = 0;
    // Compiles Source and runs it with a Null input, at most StepBudget steps; the result. Script errors
    // raise.
    virtual Variant RunBlock(const QString& Source, int64_t StepBudget) = 0;
    virtual bool Running() const = 0;
};
// The macro scripter over a scripter the caller keeps alive as long as this object: objects by name, a
// block compiled and run under its step budget (the scripter's own budget restored afterwards).
class TMacroScripterOn : public IMacroScripter {
public:
    explicit TMacroScripterOn(script::TatPascalScripter& Scripter) : FScripter(Scripter) {}
    void AddObject(const QString& Name, TPersistent* Object) override;
    void RemoveObject(const QString& Name) override;
    Variant RunBlock(const QString& Source, int64_t StepBudget) override;
    bool Running() const override;

private:
    script::TatPascalScripter& FScripter;
};

using TMacroScripterFactory = std::function<std::unique_ptr<IMacroScripter>()>;
// Installs the factory (an empty one restores the default) and drops the shared scripter.
TMacroScripterFactory SetMacroScripterFactory(TMacroScripterFactory Factory);
std::unique_ptr<IMacroScripter> NewMacroScripter();

// The named objects a code-block pass offers to its blocks.
using TMacroScriptObjects = std::vector<std::pair<QString, TPersistent*>>;

// Called with each resource file ParseResources stores (the web templates add it to the upload list).
using TStoredResourceEvent = std::function<void(const QString& StoredFileName)>;

// Whether Name stands at Pos of Text, ignoring case as QString's comparisons do (ASCII letters compared
// directly, anything else through Qt's case folding).
bool MacroNameAt(QStringView Text, qsizetype Pos, QStringView Name);

// TMacroParser::KVParseVars without sorting the lists (for callers whose lists end with the call); false
// when no name occurs, the text then unchanged.
bool ReplaceMacroVars(TMacroText& Text, const TMacroVars& Vars);

// ---- The engine ------------------------------------------------------------------------------------------

class TMacroParser {
public:
    // ---- Engine ----
    // Replaces the names of the lists in the text (the longest name at each place, ignoring case), removes
    // the delete blocks and adds one CR LF (nothing when nothing remains). Without any name occurring the
    // text comes back unchanged. Both lists are left sorted longest name first.
    static QString KVParseVars(const QString& Text, TStrings* Names, TStrings* Values);
    static void KVParseVars(TMacroText& Text, TMacroVars& Vars);
    static QString FormatAsHTML(const QString& Text);
    static QString RelativeHTMLPath(const QString& BaseFolder, const QString& FileName);
    // The name behind the first occurrence of Prefix: its run of ASCII letters (and ":" after "%xmp:").
    static QString NextPrefixedName(const QString& Text, const QString& Prefix);
    // The text of absent values: the setting "EmptyDataValue", by default "unknown" translated.
    static QString EmptyValueText();
    static std::recursive_mutex& MacroLock();
    // The shared scripter of code blocks, made on first use.
    static IMacroScripter& MacroScripter();

    // ---- Variables ----
    static void InitBaseVars(TStrings* Names, TStrings* Values, const TMacroPersonalData* Personal);
    static void AddDateVarsAndValues(TStrings* Names, TStrings* Values, TDateTime Moment);
    static void InitImageVars(IMacroImage& Image, const TMacroPersonalData* Personal, const QString& Number,
                              TStrings* Values, TStrings* Names);
    // The same into marker-aware lists. With Mask given, a value is worked out only when its name occurs in
    // it (others stay empty); with AsFileName values other than "%FilePath" and "%AudioFileName" are made
    // file-name safe (FileNameSafe).
    static void InitBaseVars(TMacroVars& Vars, const TMacroPersonalData* Personal, const QString* Mask = nullptr);
    static void AddDateVarsAndValues(TMacroVars& Vars, const std::function<TDateTime()>& Moment,
                                     const QString* Mask = nullptr);
    static void InitImageVars(TMacroVars& Vars, IMacroImage& Image, const TMacroPersonalData* Personal,
                              const QString& Number, const QString* Mask = nullptr, bool AsFileName = false);

    // ---- Passes over a text list (its lines joined with CR LF) ----
    static void ParseExifValues(TStrings* Text, const QString& FileName, const QString& LineBreak = QString());
    static void ParseExifMakerNoteValues(TStrings* Text, const QString& FileName, const QString& LineBreak = QString());
    static void ParseIPTCValues(TStrings* Text, const QString& FileName, const QString& LineBreak = QString());
    static void ParseXMPValues(TStrings* Text, const QString& FileName, const QString& LineBreak = QString());
    static void ParseUserValues(TStrings* Text, const QString& FileName, const QString& LineBreak,
                                TStrings* Remembered);
    static void ParseSystemValues(TStrings* Text);
    static void ParseResources(TStrings* Text, THTMLResources* Resources, const TStoredResourceEvent& Stored,
                               const QString& TargetFolder);
    static void ParseCodeBlocks(TStrings* Text, const TMacroScriptObjects* Objects);

    // ---- The same passes over a text in pieces (values stay final between the passes) ----
    enum TFilePass { fpExif, fpExifMakerNote, fpIPTC, fpXMP };
    // Nothing when Values is none (no file name).
    static void ParseFileValues(TMacroText& Text, TFilePass Pass, IMacroFileValues* Values,
                                const QString& LineBreak, bool AsFileName = false);
    static void ParseUserValues(TMacroText& Text, const QString& FileName, const QString& LineBreak,
                                TStrings* Remembered);
    static void ParseSystemValues(TMacroText& Text);
    static void ParseResources(TMacroText& Text, THTMLResources* Resources, const TStoredResourceEvent& Stored,
                               const QString& TargetFolder);
    static void ParseCodeBlocks(TMacroText& Text, const TMacroScriptObjects* Objects);

    // The image driver: the mask's lines joined with CR LF, the image variables (worked out only for names
    // in the mask), then the passes in their order: %user:, %exif:, %exifmakernote:, %iptc:, %xmp: (the
    // image's file values, none without a file name), #system:, the variables, the code blocks with the
    // objects. The result has no trailing CR LF.
    static QString ExpandImageMask(const QString& Mask, IMacroImage& Image, const TMacroPersonalData* Personal,
                                   const QString& Number, TStrings* UserValues, const TMacroScriptObjects* Objects,
                                   bool AsFileName = false);

    static QString WidthFromDim(const QString& Dimension);
    static QString HeightFromDim(const QString& Dimension);

    // A value made one file-name part: "/", "\" and control characters become "_", "." and ".." become "_",
    // and so do its leading dots (a value never makes a hidden name).
    static QString FileNameSafe(const QString& Value);
    // The clock of "#system:" and "%Today" (tests set one; empty restores the system clock).
    static std::function<TDateTime()> SetClock(std::function<TDateTime()> Clock);
    static TDateTime Now();
};

// The unit's start (the empty-value text read, the lock made) and end (the shared scripter freed).
void InitializeMacroParser();
void FinalizeMacroParser();
struct TMacroParserSetup {
    TMacroParserSetup() { InitializeMacroParser(); }
    ~TMacroParserSetup() { FinalizeMacroParser(); }
    TMacroParserSetup(const TMacroParserSetup&) = delete;
    TMacroParserSetup& operator=(const TMacroParserSetup&) = delete;
};

}  // namespace brs::macros
