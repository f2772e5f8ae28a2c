// The macro engine: the text in pieces, variable replacement with the delete blocks, the prefix scanner,
// the HTML helpers, the empty-value text, the lock and the scripters of code blocks, and the code-block
// pass, which builds each block's source from the mask with the values in it as data.
#include "uMacroParser_expand.h"
#include "uMacroParser.h"

#include "foundation/settings/omPublic.h"
#include "foundation/settings/omPublic_translate.h"
#include "scripting/engine/PascalScripter.h"
#include "scripting/engine/ScriptRuntime.h"

#include <QDir>
#include <QHash>
#include <QLoggingCategory>
#include <QRegularExpression>

namespace brs {
Q_DECLARE_LOGGING_CATEGORY(lcMetadata)
}

namespace brs::macros {

namespace {

// Both markers are compared without regard to case, whether they are typed in the mask or arrive
// as the value of a variable.
const QString DeleteStart = QStringLiteral("<_delete>");
const QString DeleteEnd = QStringLiteral("</_delete>");

bool IsAsciiLetter(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

bool At(QStringView Text, qsizetype Pos, QStringView What) { return MacroNameAt(Text, Pos, What); }

// ---- Engine state --------------------------------------------------------------------------------------

struct TEngineState {
    std::mutex Guard;  // the fields below
    // A flag of its own is needed because the text read may itself be empty, which would otherwise
    // look like not read yet.
    bool EmptyRead = false;
    QString Empty;
    TMacroScripterFactory Factory;
    // Made on first demand by MacroScripter and dropped when the factory changes or the parser is
    // finalized.
    std::unique_ptr<IMacroScripter> Shared;
    // While this is empty, TMacroParser::Now falls back to brs::Now.
    std::function<TDateTime()> Clock;
};

// The state is created on the first call, so it is ready even for code that runs during static
// initialization, and the language makes that first creation thread-safe.
TEngineState& State()
{
    static TEngineState state;
    return state;
}

// Runs with the state's Guard held, and that mutex is not recursive. Nothing called from here may
// come back into a function that locks Guard, or the thread would wait for itself.
QString ReadEmptyValueText()
{
    return ReadFromRegistry(QString(), QStringLiteral("EmptyDataValue"), TranslateText(QStringLiteral("unknown")))
        .ToString();
}

// The engine's scripter with the run-time libraries and the installed classes.
struct TOwnScripter {
    TOwnScripter()
    {
        script::InstallRuntimeLibraries(Scripter);
        Scripter.MemoryBudget = script::TatPascalScripter::ConfiguredMemoryBudget();
    }
    script::TatPascalScripter Scripter;
};

class TEngineMacroScripter : private TOwnScripter, public TMacroScripterOn {
public:
    TEngineMacroScripter() : TMacroScripterOn(Scripter) {}   // the scripter base is made first
};

}  // namespace

void TMacroScripterOn::AddObject(const QString& Name, TPersistent* Object) { FScripter.AddObject(Name, Object); }

void TMacroScripterOn::RemoveObject(const QString& Name) { FScripter.RemoveObject(Name); }

// The given budget and the time limit replace the scripter's own for this one run. The restore
// object takes the old numbers before they are overwritten and writes them back on return as well
// as on an exception from compiling or executing.
Variant TMacroScripterOn::RunBlock(const QString& Source, int64_t StepBudget)
{
    struct TRestore {
        script::TatPascalScripter& S;
        int64_t Steps;
        int64_t Time;
        ~TRestore()
        {
            S.StepBudget = Steps;
            S.TimeLimitMs = Time;
        }
    } restore{FScripter, FScripter.StepBudget, FScripter.TimeLimitMs};
    FScripter.StepBudget = StepBudget;
    FScripter.TimeLimitMs = MacroScriptTimeLimitMs;
    FScripter.SetSourceText(Source);
    FScripter.Compile();
    return FScripter.Execute(Variant::Null());
}

bool TMacroScripterOn::Running() const { return FScripter.Running(); }

// Tells whether Name stands at Pos, ignoring case, without building strings for the usual ASCII
// text. A name that would run past the end does not match, and an empty name matches at any
// position inside the text.
bool MacroNameAt(QStringView Text, qsizetype Pos, QStringView Name)
{
    if (Pos < 0 || Pos + Name.size() > Text.size()) return false;
    for (qsizetype i = 0; i < Name.size(); ++i) {
        const char16_t a = Text[Pos + i].unicode();
        const char16_t b = Name[i].unicode();
        if (a == b) continue;
        if (a < 128 && b < 128) {
            // Setting bit 0x20 turns an ASCII capital into its small letter: D (0x44) becomes d
            // (0x64). The letter test is needed because other pairs differ in that bit too, such
            // as @ (0x40) and the backquote (0x60). Testing one side is enough, since the other
            // must then be the same letter.
            if (!IsAsciiLetter(QChar(a)) || (a | 0x20) != (b | 0x20)) return false;
            continue;
        }
        // Beyond ASCII (a letter whose folding meets an ASCII one, surrogate pairs): Qt's folding decides.
        return Text.mid(Pos, Name.size()).compare(Name, Qt::CaseInsensitive) == 0;
    }
    return true;
}

// ---- The text in pieces --------------------------------------------------------------------------------

QString TMacroText::ToString() const
{
    QString result;
    for (const TMacroPiece& piece : Pieces) result += piece.Text;
    return result;
}

// Value pieces are passed over, so "%code" inside a variable's value does not count as a block
// start. An empty What asks whether there is a mask piece at all. The text must lie whole within
// one piece to be found.
bool TMacroText::HasMaskText(QStringView What) const
{
    for (const TMacroPiece& piece : Pieces) {
        if (piece.Kind != TMacroPiece::Mask) continue;
        if (What.isEmpty()) return true;
        for (qsizetype at = 0; at + What.size() <= piece.Text.size(); ++at)
            if (MacroNameAt(piece.Text, at, What)) return true;
    }
    return false;
}

// ---- Settings, lock, scripters ------------------------------------------------------------------------

QString TMacroParser::EmptyValueText()
{
    // The first call reads the setting and later ones return the kept text. A changed setting
    // shows after InitializeMacroParser, which reads it again.
    const std::lock_guard lock(State().Guard);
    if (!State().EmptyRead) {
        State().Empty = ReadEmptyValueText();
        State().EmptyRead = true;
    }
    return State().Empty;
}

// Recursive because a running block can start another pass on the same thread, and ParseCodeBlocks
// takes this lock again. Where Guard is needed too, this lock is taken first; keeping that order
// avoids a deadlock between two threads.
std::recursive_mutex& TMacroParser::MacroLock()
{
    static std::recursive_mutex lock;
    return lock;
}

// The reference stays valid until the factory is changed or the parser is finalized, and both wait
// for MacroLock. Hold that lock for as long as the scripter is in use, as ParseCodeBlocks does.
IMacroScripter& TMacroParser::MacroScripter()
{
    {
        const std::lock_guard lock(State().Guard);
        if (State().Shared) return *State().Shared;
    }
    // Guard is released for this call because NewMacroScripter locks it itself. Two threads may
    // therefore both make a scripter; the second check below keeps the first one stored, and the
    // other is freed.
    std::unique_ptr<IMacroScripter> made = NewMacroScripter();
    const std::lock_guard lock(State().Guard);
    if (!State().Shared) State().Shared = std::move(made);
    return *State().Shared;
}

std::unique_ptr<IMacroScripter> NewMacroScripter()
{
    TMacroScripterFactory factory;
    {
        const std::lock_guard lock(State().Guard);
        // The factory is copied and then called without the lock, so it may use the functions here
        // that lock Guard. If there is no factory, or it returns null, the engine's own scripter
        // is made.
        factory = State().Factory;
    }
    if (factory)
        if (std::unique_ptr<IMacroScripter> made = factory()) return made;
    return std::make_unique<TEngineMacroScripter>();
}

// Dropping the shared scripter makes the next MacroScripter call use the new factory. Taking
// MacroLock first waits for a pass on another thread that may still be using the old scripter. The
// previous factory is returned so that the caller can put it back.
TMacroScripterFactory SetMacroScripterFactory(TMacroScripterFactory Factory)
{
    std::unique_ptr<IMacroScripter> old;  // freed once the locks are released
    const std::lock_guard outer(TMacroParser::MacroLock());
    const std::lock_guard lock(State().Guard);
    old = std::move(State().Shared);
    return std::exchange(State().Factory, std::move(Factory));
}

std::function<TDateTime()> TMacroParser::SetClock(std::function<TDateTime()> Clock)
{
    const std::lock_guard lock(State().Guard);
    return std::exchange(State().Clock, std::move(Clock));
}

// The clock is copied under the lock and called outside it, so a clock function may itself call
// SetClock or other functions that lock the state.
TDateTime TMacroParser::Now()
{
    std::function<TDateTime()> clock;
    {
        const std::lock_guard lock(State().Guard);
        clock = State().Clock;
    }
    return clock ? clock() : brs::Now();
}

// Creates the macro lock early and reads the empty-value text in any case, even when an earlier
// EmptyValueText call has already read it.
void InitializeMacroParser()
{
    (void)TMacroParser::MacroLock();
    const std::lock_guard lock(State().Guard);
    State().Empty = ReadEmptyValueText();
    State().EmptyRead = true;
}

// Frees the shared scripter alone; factory, clock and empty-value text stay. The pointer is
// declared ahead of the locks so that it is destroyed after both are released. A later
// MacroScripter call makes a new scripter.
void FinalizeMacroParser()
{
    std::unique_ptr<IMacroScripter> shared;
    const std::lock_guard outer(TMacroParser::MacroLock());
    const std::lock_guard lock(State().Guard);
    shared = std::move(State().Shared);
}

// ---- Variables ---------------------------------------------------------------------------------------------

namespace {

// The variables by their first character (ignoring case), longest first within each.
class TNameIndex {
public:
    // The index stores positions in Vars, so the lists must not be reordered while it is in use.
    // Blank names are left out: an empty one has no first character, and it would match everywhere
    // without moving the scan forward.
    explicit TNameIndex(const TMacroVars& Vars)
    {
        for (int i = 0; i < Vars.Count(); ++i) {
            if (Vars.Names[i].trimmed().isEmpty()) continue;
            FByFirst[Vars.Names[i][0].toCaseFolded()].push_back(i);
        }
        for (auto& list : FByFirst) {
            // Longest first lets "%mmm" win over "%mm" where both would fit. The stable sort keeps
            // names of equal length in list order, so the first of two duplicates is the one that
            // matches.
            std::stable_sort(list.begin(), list.end(),
                             [&](int a, int b) { return Vars.Names[a].size() > Vars.Names[b].size(); });
        }
    }
    // The variable whose name starts at Pos (the longest); -1 for none.
    int Match(const TMacroVars& Vars, QStringView Text, qsizetype Pos) const
    {
        const auto it = FByFirst.constFind(Text[Pos].toCaseFolded());
        if (it == FByFirst.cend()) return -1;
        for (int i : *it)
            if (At(Text, Pos, Vars.Names[i])) return i;
        return -1;
    }
    bool Empty() const { return FByFirst.isEmpty(); }

private:
    QHash<QChar, std::vector<int>> FByFirst;
};

// The exchange sort of the lists, longest name first, kept for the callers that read the lists afterwards.
// The exchanges run over positions and lengths; the lists are then put in that order once.
void SortVarsByLength(TMacroVars& Vars)
{
    const int n = Vars.Count();
    std::vector<int> order(static_cast<size_t>(n));
    std::vector<qsizetype> length(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        order[static_cast<size_t>(i)] = i;
        length[static_cast<size_t>(i)] = std::as_const(Vars.Names)[i].size();
    }
    bool moved = false;
    // This sort is not stable, and callers see its order in their lists. Lengths 2, 2, 3 for A, B,
    // C exchange A with C in the first round and end as C, B, A, where a stable sort would give C,
    // A, B.
    for (size_t i = 0; i + 1 < order.size(); ++i)
        for (size_t j = i + 1; j < order.size(); ++j)
            if (length[j] > length[i]) {
                std::swap(order[i], order[j]);
                std::swap(length[i], length[j]);
                moved = true;
            }
    if (!moved) return;
    TMacroVars sorted;
    sorted.Names.reserve(n);
    sorted.Values.reserve(n);
    sorted.Markers.reserve(static_cast<size_t>(n));
    for (const int from : order) {
        sorted.Names << std::as_const(Vars.Names)[from];
        // A value list shorter than the names is allowed, and a missing value reads as empty.
        // Markers has no such fallback and needs one entry per name.
        sorted.Values << Vars.Values.value(from);
        sorted.Markers.push_back(Vars.Markers[static_cast<size_t>(from)]);
    }
    Vars = std::move(sorted);
}

// Removes the delete blocks: markers typed in the mask or inserted by conditional variables; nested blocks
// need their own end; a block without end runs to the end of the text.
void RemoveDeleteBlocks(TMacroText& Text)
{
    std::vector<TMacroPiece> kept;
    int depth = 0;
    // Mask parts that become neighbours are joined into one piece. Later searches look inside
    // single pieces, so a name that a removed block had cut in two can be found again. Values stay
    // separate and keep their source.
    auto keep = [&](TMacroPiece::TKind Kind, const QString& Part, const QString& Source) {
        if (Part.isEmpty()) return;
        if (!kept.empty() && kept.back().Kind == TMacroPiece::Mask && Kind == TMacroPiece::Mask)
            kept.back().Text += Part;
        else
            kept.push_back({Kind, Part, Source});
    };
    for (const TMacroPiece& piece : Text.Pieces) {
        if (piece.Kind == TMacroPiece::Marker) {
            // The depth carries over from piece to piece, so a block opened by a variable may be
            // closed by an end typed in the mask, and the other way round.
            if (piece.Text.compare(DeleteStart, Qt::CaseInsensitive) == 0)
                ++depth;
            else if (depth > 0)
                --depth;
            else
                keep(TMacroPiece::Value, piece.Text, piece.Source);  // a stray end stays as text
            continue;
        }
        if (piece.Kind == TMacroPiece::Value) {
            if (depth == 0) keep(TMacroPiece::Value, piece.Text, piece.Source);
            continue;
        }
        const QString& s = piece.Text;
        qsizetype from = 0;
        qsizetype i = 0;
        while (i < s.size()) {
            // Text is kept up to a start marker at depth 0 alone. In
            // "a<_delete>b<_delete>c</_delete>d</_delete>e" the depth goes 1, 2, 1, 0; "a" is kept
            // at the first start, "e" at the end, and the result is "ae". An end marker at depth 0
            // is passed over as ordinary text.
            if (s[i] == u'<' && At(s, i, DeleteStart)) {
                if (depth == 0) keep(TMacroPiece::Mask, s.mid(from, i - from), {});
                ++depth;
                i += DeleteStart.size();
                from = i;
            } else if (s[i] == u'<' && depth > 0 && At(s, i, DeleteEnd)) {
                --depth;
                i += DeleteEnd.size();
                from = i;
            } else {
                ++i;
            }
        }
        if (depth == 0) keep(TMacroPiece::Mask, s.mid(from), {});
    }
    Text.Pieces = std::move(kept);
}

}  // namespace

// The lists are sorted only when something was replaced; a text without variables leaves their
// order alone.
void TMacroParser::KVParseVars(TMacroText& Text, TMacroVars& Vars)
{
    if (ReplaceMacroVars(Text, Vars)) SortVarsByLength(Vars);
}

// First finds the places of the names, then builds the new pieces in a second walk. Inserted
// values are not searched again, so a value that contains a variable's name stays as it is.
// Without a match the function returns false and Text is untouched.
bool ReplaceMacroVars(TMacroText& Text, const TMacroVars& Vars)
{
    const TNameIndex index(Vars);
    // Which variable stands at which place of which mask piece.
    struct THit {
        qsizetype Pos;
        int Var;
    };
    std::vector<std::vector<THit>> hits(Text.Pieces.size());
    bool any = false;
    if (!index.Empty())
        for (size_t p = 0; p < Text.Pieces.size(); ++p) {
            const TMacroPiece& piece = Text.Pieces[p];
            if (piece.Kind != TMacroPiece::Mask) continue;
            for (qsizetype i = 0; i < piece.Text.size();) {
                const int v = index.Match(Vars, piece.Text, i);
                if (v < 0) {
                    ++i;
                    continue;
                }
                hits[p].push_back({i, v});
                any = true;
                // Goes on behind the matched name, so matches cannot overlap. The step is at least
                // one character because TNameIndex leaves blank names out.
                i += Vars.Names[v].size();
            }
        }
    if (!any) return false;
    std::vector<TMacroPiece> result;
    for (size_t p = 0; p < Text.Pieces.size(); ++p) {
        TMacroPiece& piece = Text.Pieces[p];
        if (hits[p].empty()) {
            result.push_back(std::move(piece));
            continue;
        }
        qsizetype from = 0;
        for (const THit& hit : hits[p]) {
            if (hit.Pos > from) result.push_back({TMacroPiece::Mask, piece.Text.mid(from, hit.Pos - from), {}});
            const QString value = Vars.Values.value(hit.Var);
            // Both the flag and the exact text are needed for a marker. An ordinary value that
            // happens to read "<_delete>" is inserted as text and deletes nothing.
            const bool marker = Vars.Markers[static_cast<size_t>(hit.Var)]
                                && (value.compare(DeleteStart, Qt::CaseInsensitive) == 0
                                    || value.compare(DeleteEnd, Qt::CaseInsensitive) == 0);
            result.push_back({marker ? TMacroPiece::Marker : TMacroPiece::Value, value, Vars.Names[hit.Var]});
            from = hit.Pos + Vars.Names[hit.Var].size();
        }
        if (from < piece.Text.size()) result.push_back({TMacroPiece::Mask, piece.Text.mid(from), {}});
    }
    Text.Pieces = std::move(result);
    RemoveDeleteBlocks(Text);
    // A pass that replaced something ends a non-empty text with a line break: "%d" with the value
    // 5 gives "5" and CR LF. When the delete blocks have removed everything, the text stays empty.
    if (!Text.ToString().isEmpty()) Text.Pieces.push_back({TMacroPiece::Mask, QStringLiteral("\r\n"), {}});
    return true;
}

// Wraps plain strings for the piece-based form and joins the pieces again. Without a name list the
// text comes back unchanged; names beyond the end of the value list get an empty value.
QString TMacroParser::KVParseVars(const QString& Text, TStrings* Names, TStrings* Values)
{
    if (!Names) return Text;
    TMacroVars vars;
    for (int i = 0; i < Names->Count(); ++i) {
        const QString value = Values && i < Values->Count() ? (*Values)[i] : QString();
        // Through this form the conditional variables' values are the bare markers.
        const bool marker = value.compare(DeleteStart, Qt::CaseInsensitive) == 0
                            || value.compare(DeleteEnd, Qt::CaseInsensitive) == 0;
        vars.Add((*Names)[i], value, marker);
    }
    TMacroText text(Text);
    const int count = vars.Count();
    KVParseVars(text, vars);
    if (vars.Count() == count && Values) {
        // The lists follow the sort (the value list may be shorter than the name list).
        const int values = Values->Count();
        for (int i = 0; i < count; ++i) {
            Names->Put(i, vars.Names[i]);
            if (i < values) Values->Put(i, vars.Values[i]);
        }
    }
    return text.ToString();
}

// ---- Prefixes and HTML -------------------------------------------------------------------------------------

QString TMacroParser::NextPrefixedName(const QString& Text, const QString& Prefix)
{
    if (Prefix.isEmpty()) return QString();
    const qsizetype at = Text.indexOf(Prefix, 0, Qt::CaseInsensitive);
    if (at < 0) return QString();
    // For "%xmp:" the name may contain further colons: "%xmp:dc:title-1" gives "dc:title", as the
    // hyphen ends it. With another prefix the first colon ends the name. Digits end it in both
    // cases.
    const bool colon = Prefix.compare(QLatin1String("%xmp:"), Qt::CaseInsensitive) == 0;
    qsizetype end = at + Prefix.size();
    while (end < Text.size() && (IsAsciiLetter(Text[end]) || (colon && Text[end] == u':'))) ++end;
    // Returns the name behind the first occurrence, without the prefix. It is empty when no letter
    // follows, the same answer as for a prefix that is not found.
    return Text.mid(at + Prefix.size(), end - at - Prefix.size());
}

// Blank lines are dropped and the others joined with <br> before the quotes are replaced, so the
// inserted tags pass through the same tag handling as those in the text.
QString TMacroParser::FormatAsHTML(const QString& Text)
{
    QStringList lines;
    for (const QString& line : Text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))))
        if (!line.trimmed().isEmpty()) lines << line;
    QString joined = lines.join(QLatin1String("<br>"));
    joined.replace(u'\n', u' ').replace(u'\r', u' ');
    QString result;
    result.reserve(joined.size() + 16);
    for (qsizetype i = 0; i < joined.size(); ++i) {
        const QChar c = joined[i];
        if (c == u'<') {
            // Everything from "<" to the next ">" is copied as it is, which keeps the quotes of
            // attributes: in "a" <b class="x"> the first pair becomes &quot; and the second stays.
            // A "<" without a closing ">" falls through and is copied as a normal character.
            const qsizetype close = joined.indexOf(u'>', i + 1);
            if (close > 0) {
                result += QStringView(joined).mid(i, close - i + 1);
                i = close;
                continue;
            }
        }
        if (c == u'"')
            result += QLatin1String("&quot;");
        else if (c == u'\'')
            result += QLatin1String("&rsquo;");
        else
            result += c;
    }
    return result;
}

// Backslashes are turned into slashes on both sides first, because QDir separates folders by "/"
// and the result is meant for HTML.
QString TMacroParser::RelativeHTMLPath(const QString& BaseFolder, const QString& FileName)
{
    QString base = BaseFolder;
    base.replace(u'\\', u'/');
    QString file = FileName;
    file.replace(u'\\', u'/');
    return QDir(base).relativeFilePath(file);
}

QString TMacroParser::FileNameSafe(const QString& Value)
{
    // The two folder names become a single "_" here; the loops below would turn ".." into "__".
    // Other examples: "a/b" gives "a_b" and "..x" gives "__x", while dots behind the first other
    // character stay. An empty value stays empty.
    if (Value == QLatin1String(".") || Value == QLatin1String("..")) return QStringLiteral("_");
    QString result = Value;
    for (QChar& c : result)
        if (c == u'/' || c == u'\\' || c.unicode() < 32 || c.unicode() == 127) c = u'_';
    // A value never makes a name hidden: its leading dots become "_" as well.
    for (QChar& c : result) {
        if (c != u'.') break;
        c = u'_';
    }
    return result;
}

// ---- Code blocks -----------------------------------------------------------------------------------------------

namespace {

// One code block: where it lies and the source built for it.
struct TCodeBlock {
    size_t FirstPiece;
    qsizetype FirstPos;  // of "%code" in the first piece
    size_t LastPiece;
    qsizetype EndPos;  // behind "%/code" in the last piece
    // Holds the text between the two tokens, with values already written in as literal content or
    // numbers.
    QString Source;
    QString Key;       // the block as written, values included, for blocks that repeat
};

const QString CodeStart = QStringLiteral("%code");
const QString CodeEnd = QStringLiteral("%/code");

// Tracks where the source of a block stands, as the Pascal scanner reads it.
class TSourceContext {
public:
    enum TState { Code, String, BraceComment, ParenComment, LineComment };
    // The state lasts from one call to the next, so a literal opened in one mask piece is still
    // open when the value behind it is judged.
    void Feed(QStringView Text)
    {
        for (qsizetype i = 0; i < Text.size(); ++i) {
            const QChar c = Text[i];
            const QChar next = i + 1 < Text.size() ? Text[i + 1] : QChar();
            switch (FState) {
            case Code:
                // Openers count in plain code alone, so a brace inside a literal starts no
                // comment. For two-character tokens the second character is skipped; otherwise the
                // star in "(*)" would open the comment and close it at once.
                if (c == u'\'') FState = String;
                else if (c == u'{') FState = BraceComment;
                else if (c == u'(' && next == u'*') { FState = ParenComment; ++i; }
                else if (c == u'/' && next == u'/') { FState = LineComment; ++i; }
                break;
            case String:
                // A doubled quote stays inside; the scanner ends the literal at a line end too.
                if (c == u'\'') {
                    if (next == u'\'') ++i;
                    else FState = Code;
                } else if (c == u'\n' || c == u'\r') {
                    FState = Code;
                }
                break;
            case BraceComment: if (c == u'}') FState = Code; break;
            case ParenComment: if (c == u'*' && next == u')') { FState = Code; ++i; } break;
            case LineComment: if (c == u'\n' || c == u'\r') FState = Code; break;
            }
            FLast = c;
        }
    }
    TState State() const { return FState; }
    QChar Last() const { return FLast; }
    void SetLast(QChar c) { FLast = c; }

private:
    TState FState = Code;
    QChar FLast;
};

// The dot counts as well because it can join a number to its neighbour: a 5 put behind "1." would
// be read as part of 1.5.
bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'.'; }

// A value as a string literal's content: quotes doubled, control characters as #nn between quotes.
QString AsLiteralContent(const QString& Value)
{
    // The result has to fit between quotes that are already open. O'Neil becomes O''Neil. A line
    // feed becomes '#10', which closes the literal, adds the character by number and opens the
    // literal again; written raw, it would end the literal at that line. The value thus starts and
    // ends inside the literal, and the tracked state stays right.
    QString result;
    for (const QChar c : Value) {
        if (c == u'\'')
            result += QLatin1String("''");
        else if (c.unicode() < 32)
            result += QStringLiteral("'#%1'").arg(c.unicode());
        else
            result += c;
    }
    return result;
}

[[noreturn]] void RefuseValue(const TMacroPiece& Piece)
{
    // Names the variable where the piece has a source, so that the user can find it in the mask;
    // otherwise the text itself is shown.
    throw EMacroError(TranslateText(QStringLiteral("The value of %1 cannot be used at this place of a script block; "
                                                   "put it inside a string literal"))
                          .arg(Piece.Source.isEmpty() ? Piece.Text : Piece.Source));
}

// Finds the blocks in order and builds their sources; a value where it would be code ends the pass here.
std::vector<TCodeBlock> FindCodeBlocks(const TMacroText& Text)
{
    // Accepts plain decimal numbers such as 12, -3 or 0.5. Forms like +1, .5 or 1e5 do not match
    // and are refused as code.
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    std::vector<TCodeBlock> blocks;
    size_t p = 0;
    qsizetype pos = 0;
    const auto& pieces = Text.Pieces;
    while (p < pieces.size()) {
        // The next "%code" in a mask piece.
        qsizetype start = -1;
        // The position applies to the piece where the last block ended; moving on to another piece
        // starts at its beginning again.
        for (; p < pieces.size(); ++p, pos = 0) {
            if (pieces[p].Kind != TMacroPiece::Mask) continue;
            start = pieces[p].Text.indexOf(CodeStart, pos, Qt::CaseInsensitive);
            if (start >= 0) break;
        }
        if (start < 0) break;
        TCodeBlock block{p, start, 0, 0, {}, {}};
        TSourceContext context;
        size_t q = p;
        qsizetype from = start + CodeStart.size();
        bool ended = false;
        for (; q < pieces.size(); ++q, from = 0) {
            const TMacroPiece& piece = pieces[q];
            if (piece.Kind == TMacroPiece::Mask) {
                // The end token is looked for without regard to the tracked state, so "%/code"
                // closes the block even inside a literal or a comment of the script.
                const qsizetype end = piece.Text.indexOf(CodeEnd, from, Qt::CaseInsensitive);
                const QStringView part = QStringView(piece.Text).mid(from, end < 0 ? -1 : end - from);
                context.Feed(part);
                block.Source += part;
                block.Key += part;
                if (end >= 0) {
                    block.LastPiece = q;
                    block.EndPos = end + CodeEnd.size();
                    ended = true;
                    break;
                }
                continue;
            }
            // The enclosing character keeps a value apart from mask text that reads the same, so
            // two blocks share a key only when their mask text and values agree piece by piece.
            block.Key += QChar(1) + piece.Text + QChar(1);
            switch (context.State()) {
            case TSourceContext::String: block.Source += AsLiteralContent(piece.Text); break;
            case TSourceContext::Code: {
                // A number must stand alone as a token. With the value 5, "x%n" would read as the
                // name x5, so a word character directly before or behind the value leads to a
                // refusal.
                const bool glued = IsWordChar(context.Last())
                                   || (q + 1 < pieces.size() && !pieces[q + 1].Text.isEmpty()
                                       && IsWordChar(pieces[q + 1].Text[0]));
                if (!number.match(piece.Text).hasMatch() || glued) RefuseValue(piece);
                // The parentheses keep a minus sign apart from an operator before it: "a-%n" with
                // -3 becomes a-(-3).
                block.Source += piece.Text.startsWith(u'-') ? u'(' + piece.Text + u')' : piece.Text;
                // Values are not fed to the context, so the digit is noted by hand. A second value
                // directly behind this one then counts as glued; without it, 1 and 2 would merge
                // into 12.
                context.SetLast(u'0');
                break;
            }
            // Reached for values inside comments, where a "}" or a line end in the value could end
            // the comment and turn the rest into code.
            default: RefuseValue(piece);
            }
        }
        // A block without an end token or with nothing in it stops the search. The blocks found
        // before it are still returned, and the text from here on stays as written.
        if (!ended || block.Source.isEmpty()) break;
        blocks.push_back(std::move(block));
        p = blocks.back().LastPiece;
        pos = blocks.back().EndPos;
    }
    return blocks;
}

// The objects offered for one pass, removed again however it ends.
class TObjectsScope {
public:
    TObjectsScope(IMacroScripter& Scripter, const TMacroScriptObjects* Objects) : FScripter(Scripter)
    {
        if (!Objects) return;
        for (const auto& [name, object] : *Objects) {
            FScripter.AddObject(name, object);
            FNames << name;
        }
    }
    ~TObjectsScope()
    {
        for (const QString& name : FNames) FScripter.RemoveObject(name);
    }
    TObjectsScope(const TObjectsScope&) = delete;
    TObjectsScope& operator=(const TObjectsScope&) = delete;

private:
    IMacroScripter& FScripter;
    QStringList FNames;
};

}  // namespace

// Works in three steps: find the blocks and build their sources, run them, then put the results
// into Text. Because Text changes last, a refused value or a failing script leaves it as it was.
// The macro lock is held throughout, which keeps the shared scripter to one thread.
void TMacroParser::ParseCodeBlocks(TMacroText& Text, const TMacroScriptObjects* Objects)
{
    const std::lock_guard lock(MacroLock());
    if (!Text.HasMaskText(CodeStart)) return;
    const std::vector<TCodeBlock> blocks = FindCodeBlocks(Text);
    if (blocks.empty()) return;
    // A pass started from inside a running block gets a scripter of its own.
    std::unique_ptr<IMacroScripter> scratch;
    IMacroScripter* scripter = &MacroScripter();
    if (scripter->Running()) {
        scratch = NewMacroScripter();
        scripter = scratch.get();
    }
    // Blocks with the same key run once and share the result, so any side effect of such a block
    // happens once per pass. The step budget applies to each run separately.
    QHash<QString, QString> results;
    {
        const TObjectsScope objects(*scripter, Objects);
        for (const TCodeBlock& block : blocks) {
            if (results.contains(block.Key)) continue;
            results.insert(block.Key, scripter->RunBlock(block.Source, MacroScriptStepBudget).ToString());
        }
    }
    // Each block becomes its result, from the last so that the earlier places stay valid.
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
        auto& pieces = Text.Pieces;
        // The head stays at the index of the first piece with its offsets unchanged. When an
        // earlier block ends in that same piece, its EndPos lies within the head and can still be
        // used.
        const QString head = pieces[it->FirstPiece].Text.left(it->FirstPos);
        const QString tail = pieces[it->LastPiece].Text.mid(it->EndPos);
        std::vector<TMacroPiece> replacement;
        if (!head.isEmpty()) replacement.push_back({TMacroPiece::Mask, head, {}});
        // The result goes in as a value, so variable names or "%code" in a script's output are not
        // expanded by a later pass.
        replacement.push_back({TMacroPiece::Value, results.value(it->Key), CodeStart});
        if (!tail.isEmpty()) replacement.push_back({TMacroPiece::Mask, tail, {}});
        pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(it->FirstPiece),
                     pieces.begin() + static_cast<std::ptrdiff_t>(it->LastPiece) + 1);
        pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(it->FirstPiece), replacement.begin(),
                      replacement.end());
    }
}

// The list is written back after the pass has succeeded; if it throws, the caller's lines are
// unchanged. A null list is ignored.
void TMacroParser::ParseCodeBlocks(TStrings* Text, const TMacroScriptObjects* Objects)
{
    if (!Text) return;
    TMacroText text(Text->Text());
    ParseCodeBlocks(text, Objects);
    Text->SetText(text.ToString());
}

}  // namespace brs::macros
