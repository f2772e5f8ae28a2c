#include "BasicParser.h"

#include "BasicLexer.h"
#include "BasicRuntime.h"
#include "PascalScripter.h"
#include "ScriptLexer.h"
#include "ScriptOps.h"
#include "ScriptParser.h"

#include <QSet>

#include <array>
#include <cmath>

namespace brs::script {

namespace {

using namespace basic;

constexpr int MaxBasicNesting = 200;

// Basic type names that the Pascal side spells otherwise.
struct TTypeAlias {
    const char* Basic;
    const char* Pascal;
};
constexpr std::array TypeAliases = {
    TTypeAlias{"Long", "Integer"}, TTypeAlias{"Short", "SmallInt"}, TTypeAlias{"Object", "Variant"},
    TTypeAlias{"Date", "TDateTime"},
};

// An expression as Pascal tokens, with the precedence of its outermost operator on the Pascal side:
// 3 a factor, 2 a term (* / div mod and), 1 a simple expression (+ - or xor), 0 a relation.
struct TFrag {
    std::vector<TToken> T;
    int Prec = 3;
    bool Concat = false;   // texts joined by +: another & continues the chain
    int Depth = 0;         // parentheses nested in it
};

enum class TLoopKind { For, Do, While };

class TBasicReader {
public:
    explicit TBasicReader(TatPascalScripter& s) : S(s) {}

    std::vector<TToken> Translate(const QString& source)
    {
        B = TokenizeBasic(source);
        for (const auto& lib : S.Libraries())
            if (lib->Name().compare(QLatin1String("VBScript"), Qt::CaseInsensitive) == 0) VBScript = lib.get();
        Prescan();
        Body = &MainOut;
        Decls = &GlobalDeclOut;
        if (UsesErr) DeclareVariant(ErrState, Peek());
        for (;;) {
            SkipSeparators();
            if (Peek().Kind == BTok::End) break;
            ParseTopItem();
            EndOfStatement();
        }
        ResolveJumps(MainOut);
        StartResumeFlag(MainOut);
        std::vector<TToken> out = std::move(UsesOut);
        for (auto* part : {&GlobalDeclOut, &RoutineOut, &MainOut}) out.insert(out.end(), part->begin(), part->end());
        TToken end;
        end.Line = Peek().Line;
        end.Col = Peek().Col;
        out.push_back(end);
        return out;
    }

private:
    TatPascalScripter& S;
    const TatLibrary* VBScript = nullptr;
    std::vector<TBasicToken> B;
    size_t I = 0;
    std::vector<TToken> UsesOut, GlobalDeclOut, RoutineOut, MainOut;
    std::vector<TToken>* Body = nullptr;    // statements of the block being read
    std::vector<TToken>* Decls = nullptr;   // declarations of the scope being read
    QSet<QString> Routines;                 // the script's Subs and Functions (lower case)
    QSet<QString> Globals;                  // variables of the main level (lower case)
    QSet<QString> Locals;                   // variables and parameters of the routine being read
    bool InRoutine = false;
    bool InFunction = false;
    bool Explicit = false;                  // Option Explicit: every variable is declared
    struct TLoop {
        TLoopKind Kind;
        bool Jumps = false;                 // a GoTo inside leaves it
    };
    std::vector<TLoop> Loops;
    bool LastLoopJumps = false;             // the loop just read has a GoTo leaving it
    // GoTo: the labels that some GoTo names (lower case); in the scope being read, where its labels start
    // in its statements, the GoTos waiting for them and the hidden variables of the jumps.
    QSet<QString> GotoTargets;
    // Classes the script declares (lower case) with their members' names, found before reading.
    struct TClassScan {
        QSet<QString> Fields, Methods, Properties;
        bool Has(const QString& key) const { return Fields.contains(key) || Methods.contains(key) || Properties.contains(key); }
    };
    QHash<QString, TClassScan> ClassScans;
    const TClassScan* InClass = nullptr;    // the class whose routine is being read
    QString ResultName;                     // in a class's Function or Property Get: its name means Result
    bool InProperty = false;
    uint64_t RoutineByRef = 0;              // the ByRef parameters of the routine read last (bit i: parameter i)
    struct TLabel {
        QString Name;
        size_t Offset;
    };
    struct TJumps {
        std::vector<TLabel> Labels;
        std::vector<TBasicToken> Gotos;
        QString Next;                       // the number of the part to run next
        QString Leaving;                    // true while a GoTo leaves the loops around it
        // On Error GoTo label: the handler's part (0: none), true while the handler runs, and the part
        // running when no handler runs (for Resume and Resume Next, which make each statement of the
        // scope a part).
        QString Handler, Handling, Current;
        bool Resumes = false;
        std::vector<size_t> Statements;     // where the scope's own statements start
    } Jumps;
    std::vector<QString> Withs;             // the hidden variables holding the With objects
    int Hidden = 0;
    int Nesting = 0;
    QString ResumeFlag;                     // after an On Error of this scope: true while errors resume
    bool Resuming = false;                  // the statements read now may resume: after a Resume Next, up to
                                            // a GoTo 0 at the scope's outer level
    int BlockDepth = 0;                     // blocks open around the statement being read
    int ScopeDepth = 0;                     // the depth of the scope's own statements
    bool UsesErr = false;                   // the source names Err or has On Error or Resume

    // ---- Tokens --------------------------------------------------------------------------------------
    const TBasicToken& Peek(size_t ahead = 0) const { return B[std::min(I + ahead, B.size() - 1)]; }
    const TBasicToken& Next()
    {
        const TBasicToken& t = B[I];
        if (I + 1 < B.size()) ++I;
        return t;
    }
    bool Accept(BTok k)
    {
        if (Peek().Kind != k) return false;
        Next();
        return true;
    }
    [[noreturn]] void Error(const QString& message, const TBasicToken& at) const
    {
        throw EScriptError(message, at.Line, at.Col);
    }
    [[noreturn]] void Unexpected(const QString& expected) const
    {
        const TBasicToken& t = Peek();
        const QString found = t.Kind == BTok::Ident ? QStringLiteral("identifier '%1'").arg(t.Text) : BasicTokenText(t.Kind);
        Error(QStringLiteral("%1 expected but %2 found").arg(expected, found), t);
    }
    void Expect(BTok k)
    {
        if (!Accept(k)) Unexpected(BasicTokenText(k));
    }
    const TBasicToken& ExpectIdent()
    {
        if (Peek().Kind != BTok::Ident) Unexpected(QStringLiteral("Identifier"));
        return Next();
    }
    bool AtStatementEnd() const
    {
        const BTok k = Peek().Kind;
        return k == BTok::Eol || k == BTok::Colon || k == BTok::End || k == BTok::Else;
    }
    void EndOfStatement()
    {
        const BTok k = Peek().Kind;
        if (k != BTok::Eol && k != BTok::Colon && k != BTok::End) Unexpected(QStringLiteral("End of line"));
    }
    void SkipSeparators()
    {
        while (Peek().Kind == BTok::Eol || Peek().Kind == BTok::Colon) Next();
    }

    struct TNestGuard {
        TBasicReader& R;
        explicit TNestGuard(TBasicReader& r) : R(r)
        {
            if (++R.Nesting > MaxBasicNesting) R.Error(QStringLiteral("Nested too deeply"), R.Peek());
        }
        ~TNestGuard() { --R.Nesting; }
    };

    // ---- Output --------------------------------------------------------------------------------------
    static TToken Tk(Tok kind, const TBasicToken& at, const QString& text = QString())
    {
        TToken t;
        t.Kind = kind;
        t.Line = at.Line;
        t.Col = at.Col;
        t.Text = text;
        return t;
    }
    static TToken Id(const QString& name, const TBasicToken& at) { return Tk(Tok::Ident, at, name); }
    static void Put(std::vector<TToken>& out, std::initializer_list<TToken> tokens) { out.insert(out.end(), tokens); }
    static void Put(std::vector<TToken>& out, const std::vector<TToken>& tokens) { out.insert(out.end(), tokens.begin(), tokens.end()); }
    void Emit(std::initializer_list<TToken> tokens) { Put(*Body, tokens); }
    void Emit(const std::vector<TToken>& tokens) { Put(*Body, tokens); }
    void EmitFrag(const TFrag& f) { Emit(f.T); }

    // A variable of the current scope that the script never declared itself (loop counters, the value of
    // a With or a Select Case); hidden names start with '$', which no source can write.
    QString NewHidden(const TBasicToken& at)
    {
        const QString name = QStringLiteral("$%1").arg(++Hidden);
        DeclareVariant(name, at);
        return name;
    }

    // var name: Variant; (with its type: a name alone before ';' would read as a call of a routine so named)
    void DeclareVariant(const QString& name, const TBasicToken& at)
    {
        Put(*Decls, {Tk(Tok::Var, at), Id(name, at), Tk(Tok::Colon, at), Id(QStringLiteral("Variant"), at), Tk(Tok::Semi, at)});
    }

    // ---- Names ---------------------------------------------------------------------------------------
    bool IsVariable(const QString& name) const
    {
        const QString key = name.toLower();
        return Locals.contains(key) || (!Routines.contains(key) && Globals.contains(key));
    }
    // The host's objects and the scripter's own routines, constants and classes come before the libraries.
    bool IsHostObject(const QString& name) const { return S.ObjectSlot(name) >= 0 && S.HasObject(name); }
    bool IsHostName(const QString& name) const
    {
        return IsHostObject(name) || S.Globals().FindRoutine(name) || S.Globals().FindConstant(name) || S.Globals().FindClass(name);
    }
    // A plain name that neither the script nor the host nor any library declares (never under Option Explicit).
    bool IsUnknown(const TBasicToken& t) const
    {
        if (Explicit || t.Kind != BTok::Ident || IsVariable(t.Text) || Routines.contains(t.Text.toLower())) return false;
        if (IsHostName(t.Text) || t.Text.compare(QLatin1String("Result"), Qt::CaseInsensitive) == 0) return false;
        for (const auto& lib : S.Libraries())
            if (lib->Name().compare(t.Text, Qt::CaseInsensitive) == 0 || lib->FindRoutine(t.Text) || lib->FindConstant(t.Text)
                || lib->FindClass(t.Text))
                return false;
        return true;
    }
    static bool IsWord(const TBasicToken& t, const char* word)
    {
        return t.Kind == BTok::Ident && t.Text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    // A word, whether the language reserves it or not.
    static bool IsWordOrKeyword(const TBasicToken& t, const char* word)
    {
        return (t.Kind == BTok::Ident || t.Kind >= BTok::AddressOf) && t.Text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    void Declare(const QString& name)
    {
        (InRoutine ? Locals : Globals).insert(name.toLower());
    }

    // The routines, and the variables of the main level, before reading: a routine may use a global
    // declared further down, and a name followed by '(' indexes when it is a variable.
    void Prescan()
    {
        bool inRoutine = false;
        bool lineStart = true;
        TClassScan* inClass = nullptr;
        for (size_t k = 0; k < B.size(); ++k) {
            const BTok kind = B[k].Kind;
            if (IsWord(B[k], "Err") || IsWord(B[k], "Resume") || (IsWord(B[k], "On") && k + 1 < B.size() && IsWord(B[k + 1], "Error"))) UsesErr = true;
            if ((IsWord(B[k], "GoTo") || IsWord(B[k], "Resume")) && k + 1 < B.size() && B[k + 1].Kind == BTok::Ident) GotoTargets.insert(B[k + 1].Text.toLower());
            if (kind == BTok::Eol || kind == BTok::Colon) { lineStart = true; continue; }
            if (!lineStart) continue;
            lineStart = false;
            size_t at = k;
            if ((kind == BTok::Public || kind == BTok::Private) && k + 1 < B.size()) ++at;
            const BTok word = B[at].Kind;
            const bool named = at + 1 < B.size() && B[at + 1].Kind == BTok::Ident;
            if (!inRoutine && !inClass && IsWord(B[k], "Class") && named) {
                inClass = &ClassScans[B[k + 1].Text.toLower()];
            } else if (kind == BTok::End_ && k + 1 < B.size() && IsWord(B[k + 1], "Class")) {
                inClass = nullptr;
            } else if ((word == BTok::Sub || word == BTok::Function) && named) {
                (inClass ? inClass->Methods : Routines).insert(B[at + 1].Text.toLower());
                inRoutine = true;
            } else if (inClass && IsWord(B[at], "Property") && at + 2 < B.size() && B[at + 2].Kind == BTok::Ident) {
                inClass->Properties.insert(B[at + 2].Text.toLower());
                inRoutine = true;
            } else if (kind == BTok::End_ && k + 1 < B.size()
                       && (B[k + 1].Kind == BTok::Sub || B[k + 1].Kind == BTok::Function || IsWord(B[k + 1], "Property"))) {
                inRoutine = false;
            } else if (!inRoutine && (kind == BTok::Dim || kind == BTok::Public || kind == BTok::Private || kind == BTok::ReDim)) {
                PrescanNames(at + (kind == BTok::Dim || kind == BTok::ReDim ? 1 : 0), inClass ? inClass->Fields : Globals);
            }
        }
    }
    void PrescanNames(size_t k, QSet<QString>& names)
    {
        int depth = 0;
        bool expectName = true;
        for (; k < B.size() && B[k].Kind != BTok::Eol && B[k].Kind != BTok::Colon && B[k].Kind != BTok::End; ++k) {
            const BTok kind = B[k].Kind;
            if (kind == BTok::LParen) ++depth;
            else if (kind == BTok::RParen) --depth;
            else if (kind == BTok::Comma && depth == 0) expectName = true;
            else if (kind == BTok::Ident && expectName) {
                names.insert(B[k].Text.toLower());
                expectName = false;
            }
        }
    }

    // ---- Declarations --------------------------------------------------------------------------------
    void ParseTopItem()
    {
        const BTok k = Peek().Kind;
        if (k == BTok::Option) {
            Next();
            if (Peek().Kind == BTok::Ident && Peek().Text.compare(QLatin1String("Explicit"), Qt::CaseInsensitive) == 0) Explicit = true;
            while (!AtStatementEnd()) Next();
            return;
        }
        if (k == BTok::Uses) return ParseUses();
        if (IsWord(Peek(), "Class") && Peek(1).Kind == BTok::Ident) return ParseClass();
        if ((k == BTok::Public || k == BTok::Private) && (Peek(1).Kind == BTok::Sub || Peek(1).Kind == BTok::Function)) Next();
        if (Peek().Kind == BTok::Sub || Peek().Kind == BTok::Function) return ParseRoutine();
        if (k == BTok::Public || k == BTok::Private) return ParseDim();
        ParseStatement();
    }

    void ParseUses()
    {
        const TBasicToken& at = Next();
        Put(UsesOut, {Tk(Tok::Uses, at)});
        do {
            const TBasicToken& name = ExpectIdent();
            Put(UsesOut, {Id(name.Text, name)});
            if (Peek().Kind == BTok::Comma) Put(UsesOut, {Tk(Tok::Comma, Peek())});
        } while (Accept(BTok::Comma));
        Put(UsesOut, {Tk(Tok::Semi, at)});
    }

    // As TypeName: the Pascal tokens of the type (a unit-qualified name kept).
    std::vector<TToken> ParseAsType()
    {
        std::vector<TToken> type;
        if (!Accept(BTok::As)) return type;
        const TBasicToken& t = ExpectIdent();
        QString name = t.Text;
        for (const TTypeAlias& a : TypeAliases)
            if (name.compare(QLatin1String(a.Basic), Qt::CaseInsensitive) == 0) name = QLatin1String(a.Pascal);
        type.push_back(Id(name, t));
        while (Peek().Kind == BTok::Dot) {
            type.push_back(Tk(Tok::Dot, Next()));
            const TBasicToken& part = ExpectIdent();
            type.push_back(Id(part.Text, part));
        }
        return type;
    }

    // Dim (Public, Private at the main level) a, b(3), c() As T, d = value
    void ParseDim()
    {
        Next();
        do {
            const TBasicToken& name = ExpectIdent();
            std::vector<TFrag> bounds;
            bool isArray = false;
            if (Accept(BTok::LParen)) {
                isArray = true;
                bounds = ParseArgList(BTok::RParen);
            }
            const std::vector<TToken> type = ParseAsType();
            Put(*Decls, {Tk(Tok::Var, name), Id(name.Text, name), Tk(Tok::Colon, name)});
            for (size_t d = 0; isArray && d < std::max<size_t>(bounds.size(), 1); ++d)
                Put(*Decls, {Tk(Tok::Array, name), Tk(Tok::Of, name)});
            Put(*Decls, type.empty() ? std::vector<TToken>{Id(QStringLiteral("Variant"), name)} : type);
            Put(*Decls, {Tk(Tok::Semi, name)});
            Declare(name.Text);
            if (!bounds.empty()) EmitSetLength(name.Text, name, bounds);
            if (Accept(BTok::Eq)) {
                const TFrag value = ParseExpr();
                Emit({Id(name.Text, name), Tk(Tok::Assign, name)});
                EmitFrag(value);
                Emit({Tk(Tok::Semi, name)});
            }
        } while (Accept(BTok::Comma));
    }

    // SetLength(name, upper1 + 1, upper2 + 1 ...): Basic gives the upper bounds of arrays that start at 0.
    void EmitSetLength(const QString& variable, const TBasicToken& name, const std::vector<TFrag>& bounds)
    {
        Emit({Id(QStringLiteral("SetLength"), name), Tk(Tok::LParen, name), Id(variable, name)});
        for (const TFrag& b : bounds) {
            Emit({Tk(Tok::Comma, name)});
            EmitFrag(Wrap(b, 2));
            TToken one = Tk(Tok::Int, name);
            one.Int = 1;
            Emit({Tk(Tok::Plus, name), one});
        }
        Emit({Tk(Tok::RParen, name), Tk(Tok::Semi, name)});
    }

    void ParseReDim()
    {
        Next();
        const bool preserve = Accept(BTok::Preserve);
        do {
            const TBasicToken& name = ExpectIdent();
            // A variable of the object: sized in a copy that goes back.
            const bool field = InClass && !Locals.contains(name.Text.toLower()) && InClass->Fields.contains(name.Text.toLower());
            const QString variable = field ? NewHidden(name) : name.Text;
            if (!field && !IsVariable(name.Text)) {
                DeclareVariant(name.Text, name);
                Declare(name.Text);
            }
            Expect(BTok::LParen);
            const std::vector<TFrag> bounds = ParseArgList(BTok::RParen);
            if (bounds.empty()) Error(QStringLiteral("Index expected"), name);
            if (field)
                Emit({Id(variable, name), Tk(Tok::Assign, name), Id(QStringLiteral("Me"), name), Tk(Tok::Dot, name), OwnMember(name), Tk(Tok::Semi, name)});
            if (!preserve) {
                TToken zero = Tk(Tok::Int, name);
                Emit({Id(QStringLiteral("SetLength"), name), Tk(Tok::LParen, name), Id(variable, name), Tk(Tok::Comma, name),
                      zero, Tk(Tok::RParen, name), Tk(Tok::Semi, name)});
            }
            EmitSetLength(variable, name, bounds);
            if (field)
                Emit({Id(QStringLiteral("Me"), name), Tk(Tok::Dot, name), OwnMember(name), Tk(Tok::Assign, name), Id(variable, name), Tk(Tok::Semi, name)});
        } while (Accept(BTok::Comma));
    }

    void ParseConst()
    {
        Next();
        do {
            const TBasicToken& name = ExpectIdent();
            const std::vector<TToken> type = ParseAsType();
            Expect(BTok::Eq);
            const TFrag value = ParseExpr();
            Put(*Decls, {Tk(Tok::Const, name), Id(name.Text, name)});
            if (!type.empty()) {
                Put(*Decls, {Tk(Tok::Colon, name)});
                Put(*Decls, type);
            }
            Put(*Decls, {Tk(Tok::Eq, name)});
            Put(*Decls, value.T);
            Put(*Decls, {Tk(Tok::Semi, name)});
        } while (Accept(BTok::Comma));
    }

    void ParseRoutine()
    {
        const TBasicToken& kw = Next();
        const TBasicToken& name = ExpectIdent();
        ParseRoutineRest(kw, name, name.Text, kw.Kind == BTok::Function ? "Function" : "Sub");
    }

    // The parameters, the body and the end of a routine; `routine` is the name it gets, `ends` the word
    // after its End. A class's routines take the object as their first parameter Me.
    void ParseRoutineRest(const TBasicToken& kw, const TBasicToken& name, const QString& routine, const char* ends)
    {
        const bool isFunction = kw.Kind == BTok::Function || (InProperty && IsWord(kw, "Get"));
        std::vector<TToken> head{Tk(isFunction ? Tok::Function : Tok::Procedure, kw), Id(routine, name)};
        std::vector<TToken> locals, body;
        InRoutine = true;
        InFunction = isFunction;
        Locals.clear();
        Decls = &locals;
        RoutineByRef = 0;
        if (InClass) {
            Put(head, {Tk(Tok::LParen, name), Id(QStringLiteral("Me"), name)});
            Locals.insert(QStringLiteral("me"));
        }
        if (Accept(BTok::LParen) && !Accept(BTok::RParen)) {
            if (!InClass) head.push_back(Tk(Tok::LParen, name));
            int index = 0;
            do {
                if (head.back().Kind != Tok::LParen) head.push_back(Tk(Tok::Semi, Peek()));
                if (ParseParam(head) && index < 64) RoutineByRef |= uint64_t(1) << index;
                ++index;
            } while (Accept(BTok::Comma));
            Expect(BTok::RParen);
            if (!InClass) head.push_back(Tk(Tok::RParen, name));
        }
        if (InClass) head.push_back(Tk(Tok::RParen, name));
        const std::vector<TToken> result = ParseAsType();
        if (!result.empty() && !isFunction) Error(QStringLiteral("A Sub has no result type"), name);
        if (!result.empty()) {
            head.push_back(Tk(Tok::Colon, name));
            Put(head, result);
        }
        head.push_back(Tk(Tok::Semi, name));
        EndOfStatement();
        const std::vector<TLoop> loops = std::exchange(Loops, {});
        TJumps mainJumps = std::exchange(Jumps, {});
        const std::vector<QString> withs = std::exchange(Withs, {});
        const QString mainResume = std::exchange(ResumeFlag, {});
        const bool mainResuming = std::exchange(Resuming, false);
        ScopeDepth = BlockDepth + 1;
        body = ParseBody({BTok::End_});
        ScopeDepth = 0;
        Resuming = mainResuming;
        ResolveJumps(body);
        Jumps = std::move(mainJumps);
        Expect(BTok::End_);
        if (!IsWordOrKeyword(Peek(), ends)) Unexpected(QStringLiteral("'%1'").arg(QLatin1String(ends)));
        Next();
        StartResumeFlag(body);
        if (!ResumeFlag.isEmpty()) ClearErrOnExit(body, kw);
        Loops = loops;
        Withs = withs;
        ResumeFlag = mainResume;
        Put(RoutineOut, head);
        Put(RoutineOut, locals);
        Put(RoutineOut, {Tk(Tok::Begin, kw)});
        Put(RoutineOut, body);
        Put(RoutineOut, {Tk(Tok::End_, kw), Tk(Tok::Semi, kw)});
        InRoutine = false;
        InFunction = false;
        Locals.clear();
        Decls = &GlobalDeclOut;
    }

    // A member reached through Me in the class's own routines: its name that also reaches Private members.
    static TToken OwnMember(const TBasicToken& name) { return Id(OwnMemberName(name.Text), name); }

    bool IsClassField(const TBasicToken& t) const
    {
        return InClass && t.Kind == BTok::Ident && !Locals.contains(t.Text.toLower()) && InClass->Fields.contains(t.Text.toLower());
    }

    // field(i) = value in a class's routine: the element set in a copy of the object's variable that goes back.
    void ParseFieldElementAssign()
    {
        const TBasicToken& name = Next();
        const TBasicToken& open = Next();
        const std::vector<TFrag> indexes = ParseArgList(BTok::RParen);
        if (indexes.empty()) Error(QStringLiteral("Index expected"), open);
        if (Peek().Kind != BTok::Eq) Unexpected(QStringLiteral("'=' (an element of the object's variable is set as a whole)"));
        Next();
        const TFrag value = ParseExpr();
        const QString copy = NewHidden(name);
        const TToken me = Id(QStringLiteral("Me"), name), dot = Tk(Tok::Dot, name), field = OwnMember(name);
        Emit({Id(copy, name), Tk(Tok::Assign, name), me, dot, field, Tk(Tok::Semi, name), Id(copy, name), Tk(Tok::LBrack, open)});
        for (size_t k = 0; k < indexes.size(); ++k) {
            if (k > 0) Emit({Tk(Tok::Comma, open)});
            EmitFrag(indexes[k]);
        }
        Emit({Tk(Tok::RBrack, open), Tk(Tok::Assign, name)});
        EmitFrag(value);
        Emit({Tk(Tok::Semi, name), me, dot, field, Tk(Tok::Assign, name), Id(copy, name)});
    }

    // Class Name ... End Class: variables (Public, Private, Dim), Sub and Function, Property Get, Let and
    // Set; Class_Initialize runs when New makes an object, Class_Terminate when the run lets it go.
    void ParseClass()
    {
        Next();
        const TBasicToken& name = ExpectIdent();
        EndOfStatement();
        if (InClass) Error(QStringLiteral("A class cannot be declared inside a class"), name);
        auto cls = std::make_shared<TBasicClass>();
        cls->Name = name.Text;
        cls->TerminateAtRunEnd = true;
        InClass = &ClassScans[name.Text.toLower()];
        for (;;) {
            SkipSeparators();
            if (Peek().Kind == BTok::End_ && IsWord(Peek(1), "Class")) break;
            if (Peek().Kind == BTok::End) Unexpected(QStringLiteral("'End Class'"));
            ParseClassMember(*cls);
            EndOfStatement();
        }
        Next();
        Next();
        InClass = nullptr;
        DefineBasicClass(S, std::move(cls));
    }

    void ParseClassMember(TBasicClass& cls)
    {
        const bool hidden = Accept(BTok::Private);
        const bool scoped = hidden || Accept(BTok::Public);
        // Public Default Function or Property Get: what obj(i) reads.
        const bool isDefault = scoped && !hidden && IsWord(Peek(), "Default") && Peek(1).Kind != BTok::Comma && Peek(1).Kind != BTok::Eol;
        if (isDefault) Next();
        const TBasicToken& kw = Peek();
        if (isDefault && !(kw.Kind == BTok::Function || (IsWord(kw, "Property") && IsWord(Peek(1), "Get"))))
            Error(QStringLiteral("A default member is a Function or a Property Get"), kw);
        if (isDefault) {
            if (!cls.DefaultProperty.isEmpty()) Error(QStringLiteral("A class has one default member"), kw);
            cls.DefaultProperty = (IsWord(kw, "Property") ? Peek(2) : Peek(1)).Text.toLower();
        }
        if (kw.Kind == BTok::Sub || kw.Kind == BTok::Function) {
            Next();
            const TBasicToken& name = ExpectIdent();
            const QString routine = QStringLiteral("$%1$%2").arg(cls.Name, name.Text);
            if (IsWord(name, "Class_Initialize")) cls.Initialize = routine;
            if (IsWord(name, "Class_Terminate")) cls.Terminate = routine;
            ParseClassRoutine(kw, name, routine, kw.Kind == BTok::Function ? "Function" : "Sub");
            cls.Methods.insert(name.Text.toLower(), {name.Text, routine, RoutineByRef, hidden, {}, 0});
            return;
        }
        if (IsWord(kw, "Property")) {
            Next();
            const TBasicToken& which = Next();
            const bool get = IsWord(which, "Get");
            if (!get && !IsWord(which, "Let") && which.Kind != BTok::Set) Error(QStringLiteral("Get, Let or Set expected after Property"), which);
            const TBasicToken& name = ExpectIdent();
            const QString routine = QStringLiteral("$%1$%2$%3").arg(cls.Name, get ? QStringLiteral("get") : QStringLiteral("set"), name.Text);
            // The default Property Get takes what obj(...) gives it, as many as its parameters.
            (get ? cls.Getters : cls.Setters).insert(name.Text.toLower(), {name.Text, routine, 0, hidden, {}, isDefault ? -1 : 0});
            InProperty = true;
            ParseClassRoutine(which, name, routine, "Property");
            InProperty = false;
            return;
        }
        if (kw.Kind != BTok::Dim && !(scoped && kw.Kind == BTok::Ident)) Unexpected(QStringLiteral("Sub, Function, Property or a variable"));
        Accept(BTok::Dim);
        do {
            const TBasicToken& field = ExpectIdent();
            if (Peek().Kind == BTok::LParen) Error(QStringLiteral("A class variable cannot be an array with bounds"), Peek());
            ParseAsType();
            cls.AddField(field.Text.toLower(), field.Text);
            if (hidden) cls.PrivateFields.insert(field.Text.toLower());
        } while (Accept(BTok::Comma));
    }

    void ParseClassRoutine(const TBasicToken& kw, const TBasicToken& name, const QString& routine, const char* ends)
    {
        ResultName = kw.Kind == BTok::Function || IsWord(kw, "Get") ? name.Text : QString();
        ParseRoutineRest(kw, name, routine, ends);
        ResultName.clear();
    }

    // New Name[(arguments)]: an object of a class the script declares, or of the host's class (its Create,
    // which takes the arguments: New Exception("boom")).
    TFrag ParseNew()
    {
        const TBasicToken& at = Next();
        const TBasicToken& name = ExpectIdent();
        const bool parens = Peek().Kind == BTok::LParen;
        if (parens) Next();
        const std::vector<TFrag> args = parens ? ParseArgList(BTok::RParen) : std::vector<TFrag>{};
        TFrag f;
        if (ClassScans.contains(name.Text.toLower())) f.T = {Id(NewRoutineOf(name.Text), name)};
        else f.T = {Id(name.Text, name), Tk(Tok::Dot, at), Id(QStringLiteral("Create"), at)};
        if (!args.empty() || ClassScans.contains(name.Text.toLower())) {
            f.T.push_back(Tk(Tok::LParen, at));
            for (size_t k = 0; k < args.size(); ++k) {
                if (k > 0) f.T.push_back(Tk(Tok::Comma, at));
                f.T.insert(f.T.end(), args[k].T.begin(), args[k].T.end());
            }
            f.T.push_back(Tk(Tok::RParen, at));
        }
        return f;
    }

    // [Optional] [ByVal | ByRef] name[()] [As T] [= default]; a parameter without ByRef is a value.
    // True for a ByRef parameter.
    bool ParseParam(std::vector<TToken>& head)
    {
        Accept(BTok::Optional);
        const TBasicToken& mode = Peek();
        const bool byRef = Accept(BTok::ByRef);
        if (byRef) head.push_back(Tk(Tok::Var, mode));
        else Accept(BTok::ByVal);
        const TBasicToken& name = ExpectIdent();
        if (Accept(BTok::LParen)) Expect(BTok::RParen);
        head.push_back(Id(name.Text, name));
        const std::vector<TToken> type = ParseAsType();
        if (!type.empty()) {
            head.push_back(Tk(Tok::Colon, name));
            Put(head, type);
        }
        if (Accept(BTok::Eq)) {
            head.push_back(Tk(Tok::Eq, name));
            Put(head, ParseExpr().T);
        }
        if (Locals.contains(name.Text.toLower())) Error(QStringLiteral("Identifier redeclared: '%1'").arg(name.Text), name);
        Locals.insert(name.Text.toLower());
        return byRef;
    }

    // ---- Statements ----------------------------------------------------------------------------------
    // The statements up to a line that starts with one of the closing keywords, as Pascal tokens.
    std::vector<TToken> ParseBody(std::initializer_list<BTok> closing)
    {
        std::vector<TToken> out;
        std::vector<TToken>* saved = std::exchange(Body, &out);
        ++BlockDepth;
        for (;;) {
            SkipSeparators();
            const BTok k = Peek().Kind;
            if (k == BTok::End || std::find(closing.begin(), closing.end(), k) != closing.end()) break;
            ParseStatement();
            EndOfStatement();
        }
        --BlockDepth;
        Body = saved;
        return out;
    }

    void EmitBlock(const std::vector<TToken>& body, const TBasicToken& at)
    {
        Emit({Tk(Tok::Begin, at)});
        Emit(body);
        Emit({Tk(Tok::End_, at)});
    }

    // After an On Error Resume Next in the scope, each statement runs under a handler: while errors resume,
    // an error fills Err and the next statement follows; otherwise it goes on to the caller.
    void ParseStatement()
    {
        if (IsLabel()) return ParseLabel();
        if (BlockDepth == ScopeDepth) Jumps.Statements.push_back(Body->size());
        if (!Resuming || IsOnError()) return ParsePlainStatement();
        const TBasicToken& at = Peek();
        std::vector<TToken> statement;
        std::vector<TToken>* saved = std::exchange(Body, &statement);
        ParsePlainStatement();
        Body = saved;
        const QString error = QStringLiteral("$E");
        Emit({Tk(Tok::Try, at)});
        Emit(statement);
        Emit({Tk(Tok::Except, at), Id(QStringLiteral("on"), at), Id(error, at), Tk(Tok::Colon, at), Id(QStringLiteral("Exception"), at),
              Tk(Tok::Do, at), Tk(Tok::If, at), Id(ResumeFlag, at), Tk(Tok::Then, at), Id(ErrState, at), Tk(Tok::Assign, at),
              Id(ErrInfoHelper, at), Tk(Tok::LParen, at), Id(error, at), Tk(Tok::RParen, at), Tk(Tok::Else, at), Tk(Tok::Raise, at),
              Tk(Tok::End_, at), Tk(Tok::Semi, at)});
    }

    bool IsOnError() const { return IsWord(Peek(), "On") && IsWord(Peek(1), "Error"); }

    // On Error Resume Next / On Error GoTo 0 / On Error GoTo label: errors of the following statements
    // resume, go on to the caller, or run the scope from the label on; Err clears.
    void ParseOnError()
    {
        const TBasicToken& at = Next();
        Next();
        const bool resume = IsWord(Peek(), "Resume") && Peek(1).Kind == BTok::Next;
        const bool toLabel = IsWord(Peek(), "GoTo") && Peek(1).Kind == BTok::Ident;
        if (!resume && !toLabel && (!IsWord(Peek(), "GoTo") || Peek(1).Kind != BTok::Int || Peek(1).Int != 0))
            Unexpected(QStringLiteral("'Resume Next', 'GoTo 0' or 'GoTo' and a label"));
        Next();
        const TBasicToken& label = Next();
        if (ResumeFlag.isEmpty()) ResumeFlag = NewHidden(at);
        if (resume) Resuming = true;
        else if (BlockDepth == ScopeDepth) Resuming = false;
        StartHandler(at);
        TToken part = Tk(Tok::Int, label, toLabel ? label.Text : QString());
        if (toLabel) Jumps.Gotos.push_back(label);
        Emit({Id(ResumeFlag, at), Tk(Tok::Assign, at), Id(resume ? QStringLiteral("True") : QStringLiteral("False"), at), Tk(Tok::Semi, at),
              Id(Jumps.Handler, at), Tk(Tok::Assign, at), part, Tk(Tok::Semi, at)});
        EmitErrClear(at);
    }

    void StartHandler(const TBasicToken& at)
    {
        StartJumps(at);
        if (!Jumps.Handler.isEmpty()) return;
        Jumps.Handler = NewHidden(at);
        Jumps.Handling = NewHidden(at);
        Jumps.Current = NewHidden(at);
    }

    bool IsResume() const
    {
        return IsWord(Peek(), "Resume") && !IsVariable(Peek().Text) && !Routines.contains(Peek().Text.toLower());
    }

    // Resume (the failing statement again), Resume Next (the one after it) or Resume label, in the
    // handler of an On Error GoTo; Err clears. Outside a handler: the error "Resume without error".
    void ParseResume()
    {
        const TBasicToken& at = Next();
        StartHandler(at);
        const bool next = Accept(BTok::Next);
        const bool toLabel = !next && Peek().Kind == BTok::Ident;
        TToken raise = Tk(Tok::Int, at);
        raise.Int = ResumeWithoutError;
        Emit({Tk(Tok::If, at), Tk(Tok::Not, at), Id(Jumps.Handling, at), Tk(Tok::Then, at), Id(ErrRaiseHelper, at), Tk(Tok::LParen, at),
              raise, Tk(Tok::RParen, at), Tk(Tok::Semi, at), Id(Jumps.Handling, at), Tk(Tok::Assign, at), Id(QStringLiteral("False"), at),
              Tk(Tok::Semi, at)});
        EmitErrClear(at);
        Emit({Tk(Tok::Semi, at), Id(Jumps.Next, at), Tk(Tok::Assign, at)});
        if (toLabel) {
            const TBasicToken& label = Next();
            Jumps.Gotos.push_back(label);
            Emit({Tk(Tok::Int, label, label.Text)});
        } else {
            Jumps.Resumes = true;
            TToken one = Tk(Tok::Int, at);
            one.Int = 1;
            Emit({Id(Jumps.Current, at)});
            if (next) Emit({Tk(Tok::Plus, at), one});
        }
        Emit({Tk(Tok::Semi, at)});
        EmitJumpOut(at);
    }

    void EmitErrClear(const TBasicToken& at)
    {
        Emit({Id(ErrState, at), Tk(Tok::Assign, at), Id(ErrInfoHelper, at), Tk(Tok::LParen, at), Tk(Tok::Nil, at), Tk(Tok::RParen, at)});
    }

    // A routine with an On Error leaves Err cleared when it returns, also through Exit; an error that
    // leaves it fills Err again in the caller's handler.
    void ClearErrOnExit(std::vector<TToken>& body, const TBasicToken& at)
    {
        std::vector<TToken> out{Tk(Tok::Try, at)};
        Put(out, body);
        Put(out, {Tk(Tok::Semi, at), Tk(Tok::Finally, at), Id(ErrState, at), Tk(Tok::Assign, at), Id(ErrInfoHelper, at),
                  Tk(Tok::LParen, at), Tk(Tok::Nil, at), Tk(Tok::RParen, at), Tk(Tok::End_, at), Tk(Tok::Semi, at)});
        body = std::move(out);
    }

    // A scope with an On Error starts each run with errors not resuming.
    void StartResumeFlag(std::vector<TToken>& body)
    {
        if (ResumeFlag.isEmpty()) return;
        const TToken at = body.empty() ? Tk(Tok::Semi, Peek()) : body.front();
        TToken flag = at, assign = at, value = at, semi = at;
        flag.Kind = Tok::Ident;
        flag.Text = ResumeFlag;
        assign.Kind = Tok::Assign;
        value.Kind = Tok::Ident;
        value.Text = QStringLiteral("False");
        semi.Kind = Tok::Semi;
        body.insert(body.begin(), {flag, assign, value, semi});
    }

    // Err.Clear and Err.Raise number[, source[, description]] as statements.
    bool ParseErrStatement()
    {
        if (!IsErr(Peek()) || Peek(1).Kind != BTok::Dot) return false;
        const BTok after = Peek(3).Kind;
        const bool clear = IsWord(Peek(2), "Clear"), raise = IsWord(Peek(2), "Raise");
        if ((!clear && !raise) || (clear && after != BTok::Eol && after != BTok::Colon && after != BTok::End)) return false;
        const TBasicToken& at = Next();
        Next();
        Next();
        if (clear) {
            EmitErrClear(at);
            return true;
        }
        const bool parens = Accept(BTok::LParen);
        const std::vector<TFrag> args = parens ? ParseArgList(BTok::RParen) : ParseBareArgs();
        if (args.empty() || args.size() > 3) Error(QStringLiteral("Err.Raise takes a number, a source and a description"), at);
        Emit({Id(ErrRaiseHelper, at), Tk(Tok::LParen, at)});
        for (size_t k = 0; k < args.size(); ++k) {
            if (k > 0) Emit({Tk(Tok::Comma, at)});
            EmitFrag(args[k]);
        }
        Emit({Tk(Tok::RParen, at)});
        return true;
    }

    std::vector<TFrag> ParseBareArgs()
    {
        std::vector<TFrag> args;
        if (AtStatementEnd()) return args;
        do args.push_back(ParseExpr());
        while (Accept(BTok::Comma));
        return args;
    }

    // Err, when the script has no name of its own so called.
    bool IsErr(const TBasicToken& t) const
    {
        return IsWord(t, "Err") && !IsVariable(t.Text) && !Routines.contains(t.Text.toLower()) && !IsHostName(t.Text);
    }

    // Err.Number, Err.Description, Err.Source, and Err alone (its number), read from the state.
    TFrag ErrProperty(const TBasicToken& at)
    {
        int field = 0;
        if (Accept(BTok::Dot)) {
            const TBasicToken& name = MemberName();
            const auto* found = std::find_if(std::begin(ErrFields), std::end(ErrFields),
                                             [&](const char* f) { return IsWord(name, f); });
            if (found == std::end(ErrFields)) Error(QStringLiteral("Err has no property '%1'").arg(name.Text), name);
            field = static_cast<int>(found - std::begin(ErrFields));
        }
        TFrag f;
        TToken index = Tk(Tok::Int, at);
        index.Int = field;
        f.T = {Id(ErrFieldHelper, at), Tk(Tok::LParen, at), Id(ErrState, at), Tk(Tok::Comma, at), index, Tk(Tok::RParen, at)};
        return f;
    }

    // ---- GoTo ----------------------------------------------------------------------------------------
    // A scope with labels runs its statements as parts, one from each label to the next, inside a loop:
    // the parts follow one another, and a GoTo sets the part to run next and starts the loop again
    // (leaving the loops around it first).
    bool IsLabel() const
    {
        const bool lineStart = I == 0 || B[I - 1].Kind == BTok::Eol;
        return lineStart && Peek().Kind == BTok::Ident && Peek(1).Kind == BTok::Colon && GotoTargets.contains(Peek().Text.toLower());
    }

    void ParseLabel()
    {
        const TBasicToken& name = Next();
        if (BlockDepth != ScopeDepth)
            Error(QStringLiteral("A label must stand outside every block of its Sub, Function or script"), name);
        for (const TLabel& l : Jumps.Labels)
            if (l.Name.compare(name.Text, Qt::CaseInsensitive) == 0) Error(QStringLiteral("Label redeclared: '%1'").arg(name.Text), name);
        StartJumps(name);
        Jumps.Labels.push_back({name.Text, Body->size()});
    }

    void StartJumps(const TBasicToken& at)
    {
        if (!Jumps.Next.isEmpty()) return;
        Jumps.Next = NewHidden(at);
        Jumps.Leaving = NewHidden(at);
    }

    // The part's number is written once the scope's labels are known: the token holds the label's name.
    void ParseGoTo()
    {
        const TBasicToken& at = Next();
        const TBasicToken& label = Next();
        StartJumps(at);
        Jumps.Gotos.push_back(label);
        TToken part = Tk(Tok::Int, label, label.Text);
        Emit({Id(Jumps.Next, at), Tk(Tok::Assign, at), part, Tk(Tok::Semi, at)});
        EmitJumpOut(at);
    }

    // After the next part is set: run the parts' loop again, leaving the loops around first.
    void EmitJumpOut(const TBasicToken& at)
    {
        if (Loops.empty()) return Emit({Id(QStringLiteral("Continue"), at)});
        for (TLoop& l : Loops) l.Jumps = true;
        Emit({Id(Jumps.Leaving, at), Tk(Tok::Assign, at), Id(QStringLiteral("True"), at), Tk(Tok::Semi, at), Id(QStringLiteral("Break"), at)});
    }

    // After a loop that a GoTo leaves: leave the loop around it too, or start the parts' loop again.
    void EmitLeaveCheck(const TBasicToken& at)
    {
        if (!std::exchange(LastLoopJumps, false)) return;
        Emit({Tk(Tok::Semi, at), Tk(Tok::If, at), Id(Jumps.Leaving, at), Tk(Tok::Then, at)});
        if (!Loops.empty()) return Emit({Id(QStringLiteral("Break"), at)});
        Emit({Tk(Tok::Begin, at), Id(Jumps.Leaving, at), Tk(Tok::Assign, at), Id(QStringLiteral("False"), at), Tk(Tok::Semi, at),
              Id(QStringLiteral("Continue"), at), Tk(Tok::End_, at)});
    }

    // The scope's statements as parts in the loop, and each GoTo's part number. Under an On Error GoTo
    // the loop catches: while no handler runs, an error fills Err and the handler's part runs next.
    void ResolveJumps(std::vector<TToken>& body)
    {
        if (Jumps.Next.isEmpty()) return;
        for (const TBasicToken& g : Jumps.Gotos)
            if (std::none_of(Jumps.Labels.begin(), Jumps.Labels.end(), [&](const TLabel& l) { return l.Name.compare(g.Text, Qt::CaseInsensitive) == 0; }))
                Error(QStringLiteral("Label not found: '%1'").arg(g.Text), g);
        const std::vector<size_t> starts = PartStarts();
        for (TToken& t : body) {
            if (t.Kind != Tok::Int || t.Text.isEmpty()) continue;
            for (const TLabel& l : Jumps.Labels)
                if (l.Name.compare(t.Text, Qt::CaseInsensitive) == 0)
                    t.Int = std::lower_bound(starts.begin(), starts.end(), l.Offset) - starts.begin();
            t.Text.clear();
        }
        const TToken at = body.empty() ? Tk(Tok::Semi, Peek()) : body.front();
        const auto tk = [&](Tok kind, const QString& text = QString(), int64_t value = 0) {
            TToken t = at;
            t.Kind = kind;
            t.Text = text;
            t.Int = value;
            return t;
        };
        const auto id = [&](const QString& name) { return tk(Tok::Ident, name); };
        const bool handled = !Jumps.Handler.isEmpty();
        std::vector<TToken> out{id(Jumps.Next), tk(Tok::Assign), tk(Tok::Int, {}, 0), tk(Tok::Semi), id(Jumps.Leaving), tk(Tok::Assign),
                                id(QStringLiteral("False")), tk(Tok::Semi)};
        if (handled)
            Put(out, {id(Jumps.Handler), tk(Tok::Assign), tk(Tok::Int, {}, 0), tk(Tok::Semi), id(Jumps.Handling), tk(Tok::Assign),
                      id(QStringLiteral("False")), tk(Tok::Semi)});
        Put(out, {tk(Tok::While), id(Jumps.Next), tk(Tok::Ge), tk(Tok::Int, {}, 0), tk(Tok::Do), tk(Tok::Begin)});
        if (handled) Put(out, {tk(Tok::Try)});
        const auto count = static_cast<int64_t>(starts.size());
        for (int64_t part = 0; part < count; ++part) {
            const size_t from = starts[static_cast<size_t>(part)];
            const size_t to = part + 1 < count ? starts[static_cast<size_t>(part) + 1] : body.size();
            Put(out, {tk(Tok::If), id(Jumps.Next), tk(Tok::Eq), tk(Tok::Int, {}, part), tk(Tok::Then), tk(Tok::Begin)});
            if (handled)
                Put(out, {tk(Tok::If), tk(Tok::Not), id(Jumps.Handling), tk(Tok::Then), id(Jumps.Current), tk(Tok::Assign),
                          tk(Tok::Int, {}, part), tk(Tok::Semi)});
            out.insert(out.end(), body.begin() + static_cast<std::ptrdiff_t>(from), body.begin() + static_cast<std::ptrdiff_t>(to));
            Put(out, {tk(Tok::Semi), id(Jumps.Next), tk(Tok::Assign)});
            if (part + 1 == count) Put(out, {tk(Tok::Minus), tk(Tok::Int, {}, 1)});
            else Put(out, {tk(Tok::Int, {}, part + 1)});
            Put(out, {tk(Tok::End_), tk(Tok::Semi)});
        }
        // Resume Next after the last statement ends the scope.
        Put(out, {tk(Tok::If), id(Jumps.Next), tk(Tok::Ge), tk(Tok::Int, {}, count), tk(Tok::Then), id(Jumps.Next), tk(Tok::Assign),
                  tk(Tok::Minus), tk(Tok::Int, {}, 1)});
        if (handled) {
            const QString error = QStringLiteral("$E");
            Put(out, {tk(Tok::Semi), tk(Tok::Except), id(QStringLiteral("on")), id(error), tk(Tok::Colon), id(QStringLiteral("Exception")),
                      tk(Tok::Do), tk(Tok::If), tk(Tok::LParen), id(Jumps.Handler), tk(Tok::Gt), tk(Tok::Int, {}, 0), tk(Tok::RParen),
                      tk(Tok::And), tk(Tok::Not), id(Jumps.Handling), tk(Tok::Then), tk(Tok::Begin), id(ErrState), tk(Tok::Assign),
                      id(ErrInfoHelper), tk(Tok::LParen), id(error), tk(Tok::RParen), tk(Tok::Semi), id(Jumps.Handling), tk(Tok::Assign),
                      id(QStringLiteral("True")), tk(Tok::Semi), id(Jumps.Leaving), tk(Tok::Assign), id(QStringLiteral("False")),
                      tk(Tok::Semi), id(Jumps.Next), tk(Tok::Assign), id(Jumps.Handler), tk(Tok::End_), tk(Tok::Else), tk(Tok::Raise),
                      tk(Tok::End_)});
        }
        Put(out, {tk(Tok::End_), tk(Tok::Semi)});
        body = std::move(out);
    }

    // Where the parts start: the scope's start and its labels; with a Resume, each of its statements.
    std::vector<size_t> PartStarts() const
    {
        std::vector<size_t> starts{0};
        for (const TLabel& l : Jumps.Labels) starts.push_back(l.Offset);
        if (Jumps.Resumes) starts.insert(starts.end(), Jumps.Statements.begin(), Jumps.Statements.end());
        std::sort(starts.begin(), starts.end());
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        return starts;
    }

    void ParsePlainStatement()
    {
        TNestGuard guard(*this);
        const TBasicToken& t = Peek();
        switch (t.Kind) {
        case BTok::Dim: ParseDim(); break;
        case BTok::Const: ParseConst(); break;
        case BTok::ReDim: ParseReDim(); break;
        case BTok::If: ParseIf(); break;
        case BTok::For: ParseFor(); EmitLeaveCheck(t); break;
        case BTok::Do: ParseDo(); EmitLeaveCheck(t); break;
        case BTok::While: ParseWhile(); EmitLeaveCheck(t); break;
        case BTok::Select: ParseSelect(); break;
        case BTok::With: ParseWith(); break;
        case BTok::Try: ParseTry(); break;
        case BTok::Throw: ParseThrow(); break;
        case BTok::Exit: ParseExit(); break;
        case BTok::Call: Next(); ParseCallOrAssign(); break;
        case BTok::Set: Next(); ParseCallOrAssign(); break;
        case BTok::Ident:
            if (IsOnError()) ParseOnError();
            else if (IsWord(t, "GoTo") && Peek(1).Kind == BTok::Ident) ParseGoTo();
            else if (IsResume()) ParseResume();
            else if (!ParseErrStatement()) ParseCallOrAssign();
            break;
        case BTok::Dot: ParseCallOrAssign(); break;
        case BTok::Sub: case BTok::Function:
            Error(InRoutine ? QStringLiteral("Nested routines are not supported")
                            : QStringLiteral("A routine cannot be declared inside a statement"), t);
        default: Unexpected(QStringLiteral("Statement"));
        }
        Emit({Tk(Tok::Semi, t)});
    }

    void ParseCallOrAssign()
    {
        const TBasicToken& at = Peek();
        if (IsClassField(at) && Peek(1).Kind == BTok::LParen) return ParseFieldElementAssign();
        const TFrag target = ParseDesignator();
        if (Peek().Kind == BTok::Eq && target.T.size() == 1 && IsUnknown(at)) {
            // Without Option Explicit, assigning to a name nothing declares declares a variable here.
            DeclareVariant(at.Text, at);
            Declare(at.Text);
        }
        EmitFrag(target);
        if (Accept(BTok::Eq)) {
            Emit({Tk(Tok::Assign, at)});
            EmitFrag(ParseExpr());
            return;
        }
        if (AtStatementEnd()) return;
        // A call whose arguments follow without parentheses.
        Emit({Tk(Tok::LParen, Peek())});
        bool first = true;
        do {
            if (!std::exchange(first, false)) Emit({Tk(Tok::Comma, at)});
            EmitFrag(ParseExpr());
        } while (Accept(BTok::Comma));
        Emit({Tk(Tok::RParen, at)});
    }

    // Statements of a one-line If: up to the line end or Else, separated by ':'.
    std::vector<TToken> ParseLineStatements()
    {
        std::vector<TToken> out;
        std::vector<TToken>* saved = std::exchange(Body, &out);
        ++BlockDepth;
        do {
            if (AtStatementEnd()) continue;
            ParseStatement();
        } while (Accept(BTok::Colon));
        --BlockDepth;
        Body = saved;
        return out;
    }

    void ParseIf()
    {
        const TBasicToken& at = Next();
        const TFrag cond = ParseExpr();
        Expect(BTok::Then);
        if (Peek().Kind != BTok::Eol && Peek().Kind != BTok::End) {
            EmitIfHead(cond, at);
            EmitBlock(ParseLineStatements(), at);
            if (Accept(BTok::Else)) {
                Emit({Tk(Tok::Else, at)});
                EmitBlock(ParseLineStatements(), at);
            }
            return;
        }
        const std::vector<TToken> first = ParseBody({BTok::ElseIf, BTok::Else, BTok::End_});
        if (Peek().Kind == BTok::ElseIf) {
            ParseElseIfChain(cond, first, at);
        } else {
            EmitIfHead(cond, at);
            EmitBlock(first, at);
            if (Peek().Kind == BTok::Else) {
                const TBasicToken& e = Next();
                EndOfStatement();
                Emit({Tk(Tok::Else, e)});
                EmitBlock(ParseBody({BTok::End_}), e);
            }
        }
        Expect(BTok::End_);
        Expect(BTok::If);
    }

    void EmitIfHead(const TFrag& cond, const TBasicToken& at)
    {
        Emit({Tk(Tok::If, at)});
        EmitFrag(cond);
        Emit({Tk(Tok::Then, at)});
    }

    // The branches of an ElseIf chain one after another, not nested: a flag says whether one has run, so
    // that any number of branches stays within the tree's nesting.
    void ParseElseIfChain(const TFrag& cond, const std::vector<TToken>& first, const TBasicToken& at)
    {
        const QString done = NewHidden(at);
        const auto branch = [&](const std::vector<TToken>& body, const TBasicToken& b) {
            Emit({Tk(Tok::Begin, b), Id(done, b), Tk(Tok::Assign, b), Id(QStringLiteral("True"), b), Tk(Tok::Semi, b)});
            Emit(body);
            Emit({Tk(Tok::End_, b), Tk(Tok::Semi, b)});
        };
        Emit({Id(done, at), Tk(Tok::Assign, at), Id(QStringLiteral("False"), at), Tk(Tok::Semi, at)});
        EmitIfHead(cond, at);
        branch(first, at);
        while (Peek().Kind == BTok::ElseIf) {
            const TBasicToken& e = Next();
            const TFrag next = ParseExpr();
            Expect(BTok::Then);
            EndOfStatement();
            Emit({Tk(Tok::If, e), Tk(Tok::Not, e), Id(done, e), Tk(Tok::Then, e)});
            EmitIfHead(next, e);
            branch(ParseBody({BTok::ElseIf, BTok::Else, BTok::End_}), e);
        }
        if (Peek().Kind == BTok::Else) {
            const TBasicToken& e = Next();
            EndOfStatement();
            Emit({Tk(Tok::If, e), Tk(Tok::Not, e), Id(done, e), Tk(Tok::Then, e)});
            EmitBlock(ParseBody({BTok::End_}), e);
        }
    }

    std::vector<TToken> LoopBody(TLoopKind kind, std::initializer_list<BTok> closing)
    {
        Loops.push_back({kind});
        std::vector<TToken> body = ParseBody(closing);
        LastLoopJumps = Loops.back().Jumps;
        Loops.pop_back();
        return body;
    }

    // The control variable of a For: declared in the current scope when the script did not declare it.
    const TBasicToken& LoopVariable()
    {
        const TBasicToken& v = ExpectIdent();
        if (!IsVariable(v.Text)) {
            if (Routines.contains(v.Text.toLower())) Error(QStringLiteral("For loop control variable must be a simple variable"), v);
            DeclareVariant(v.Text, v);
            Declare(v.Text);
        }
        return v;
    }

    void EndNext()
    {
        Expect(BTok::Next);
        if (Peek().Kind == BTok::Ident) Next();
    }

    void ParseFor()
    {
        const TBasicToken& at = Next();
        if (Accept(BTok::Each)) {
            const TBasicToken& v = LoopVariable();
            Expect(BTok::In);
            const TFrag collection = ParseExpr();
            EndOfStatement();
            const std::vector<TToken> body = LoopBody(TLoopKind::For, {BTok::Next});
            EndNext();
            Emit({Tk(Tok::For, at), Id(v.Text, v), Tk(Tok::In, at)});
            EmitFrag(collection);
            Emit({Tk(Tok::Do, at)});
            EmitBlock(body, at);
            return;
        }
        const TBasicToken& v = LoopVariable();
        Expect(BTok::Eq);
        const TFrag from = ParseExpr();
        Expect(BTok::To);
        const TFrag to = ParseExpr();
        int unitStep = 1;   // +1 or -1 for a Step of that literal, else 0
        TFrag step;
        if (Accept(BTok::Step)) {
            const size_t first = I;
            step = ParseExpr();
            const bool one = B[I - 1].Kind == BTok::Int && B[I - 1].Int == 1;
            unitStep = one && I - first == 1 ? 1 : one && I - first == 2 && B[first].Kind == BTok::Minus ? -1 : 0;
        }
        EndOfStatement();
        const std::vector<TToken> body = LoopBody(TLoopKind::For, {BTok::Next});
        EndNext();
        // The limit (and a step other than 1 or -1) read once; the loop runs while the variable has not passed
        // the limit in the step's direction: it ends one step past the limit, and a change of the variable in
        // the body counts.
        const QString limit = NewHidden(at);
        Emit({Id(v.Text, v), Tk(Tok::Assign, at)});
        EmitFrag(from);
        Emit({Tk(Tok::Semi, at), Id(limit, at), Tk(Tok::Assign, at)});
        EmitFrag(to);
        Emit({Tk(Tok::Semi, at)});
        if (unitStep != 0) {
            TToken one = Tk(Tok::Int, at);
            one.Int = 1;
            Emit({Tk(Tok::While, at), Id(v.Text, v), Tk(unitStep > 0 ? Tok::Le : Tok::Ge, at), Id(limit, at),
                  Tk(Tok::Do, at), Tk(Tok::Begin, at)});
            Emit(body);
            Emit({Id(v.Text, v), Tk(Tok::Assign, at), Id(v.Text, v), Tk(unitStep > 0 ? Tok::Plus : Tok::Minus, at), one,
                  Tk(Tok::End_, at)});
            return;
        }
        const QString by = NewHidden(at);
        Emit({Id(by, at), Tk(Tok::Assign, at)});
        EmitFrag(step);
        TToken zero = Tk(Tok::Int, at);
        Emit({Tk(Tok::Semi, at), Tk(Tok::While, at),
              Tk(Tok::LParen, at), Tk(Tok::LParen, at), Id(by, at), Tk(Tok::Ge, at), zero, Tk(Tok::RParen, at), Tk(Tok::And, at),
              Tk(Tok::LParen, at), Id(v.Text, v), Tk(Tok::Le, at), Id(limit, at), Tk(Tok::RParen, at), Tk(Tok::RParen, at),
              Tk(Tok::Or, at),
              Tk(Tok::LParen, at), Tk(Tok::LParen, at), Id(by, at), Tk(Tok::Lt, at), zero, Tk(Tok::RParen, at), Tk(Tok::And, at),
              Tk(Tok::LParen, at), Id(v.Text, v), Tk(Tok::Ge, at), Id(limit, at), Tk(Tok::RParen, at), Tk(Tok::RParen, at),
              Tk(Tok::Do, at), Tk(Tok::Begin, at)});
        Emit(body);
        Emit({Id(v.Text, v), Tk(Tok::Assign, at), Id(v.Text, v), Tk(Tok::Plus, at), Id(by, at), Tk(Tok::End_, at)});
    }

    // Do [While|Until c] ... Loop [While|Until c]
    void ParseDo()
    {
        const TBasicToken& at = Next();
        TFrag pre;
        const BTok preKind = Peek().Kind;
        if (Accept(BTok::While) || Accept(BTok::Until)) pre = ParseExpr();
        EndOfStatement();
        const std::vector<TToken> body = LoopBody(TLoopKind::Do, {BTok::Loop});
        Expect(BTok::Loop);
        const BTok postKind = Peek().Kind;
        TFrag post;
        if (Accept(BTok::While) || Accept(BTok::Until)) {
            if (preKind == BTok::While || preKind == BTok::Until)
                Error(QStringLiteral("A Do loop has its condition either after Do or after Loop"), at);
            post = ParseExpr();
            Emit({Tk(Tok::Repeat, at)});
            Emit(body);
            Emit({Tk(Tok::Until, at)});
            EmitFrag(postKind == BTok::Until ? post : Negate(post, at));
            return;
        }
        Emit({Tk(Tok::While, at)});
        if (preKind == BTok::While) EmitFrag(pre);
        else if (preKind == BTok::Until) EmitFrag(Negate(pre, at));
        else Emit({Id(QStringLiteral("True"), at)});
        Emit({Tk(Tok::Do, at)});
        EmitBlock(body, at);
    }

    void ParseWhile()
    {
        const TBasicToken& at = Next();
        const TFrag cond = ParseExpr();
        EndOfStatement();
        const std::vector<TToken> body = LoopBody(TLoopKind::While, {BTok::Wend, BTok::End_});
        if (!Accept(BTok::Wend)) {
            Expect(BTok::End_);
            Expect(BTok::While);
        }
        Emit({Tk(Tok::While, at)});
        EmitFrag(cond);
        Emit({Tk(Tok::Do, at)});
        EmitBlock(body, at);
    }

    // Select Case value / Case a, b To c, Is > d / Case Else / End Select: tests in order on the value
    // read once.
    void ParseSelect()
    {
        const TBasicToken& at = Next();
        Expect(BTok::Case);
        const TFrag value = ParseExpr();
        EndOfStatement();
        // The cases one after another, not nested: a flag says whether one has matched, so that any number
        // of cases stays within the tree's nesting.
        const QString sel = NewHidden(at), matched = NewHidden(at);
        Emit({Id(sel, at), Tk(Tok::Assign, at)});
        EmitFrag(value);
        Emit({Tk(Tok::Semi, at), Id(matched, at), Tk(Tok::Assign, at), Id(QStringLiteral("False"), at), Tk(Tok::Semi, at)});
        SkipSeparators();
        while (Peek().Kind == BTok::Case) {
            const TBasicToken& c = Next();
            Emit({Tk(Tok::If, c), Tk(Tok::Not, c), Id(matched, c), Tk(Tok::Then, c)});
            if (Accept(BTok::Else)) {
                EmitBlock(ParseBody({BTok::Case, BTok::End_}), c);
                if (Peek().Kind == BTok::Case) Error(QStringLiteral("Case Else must be the last Case"), Peek());
                break;
            }
            TFrag test;
            do {
                TFrag one = CaseTest(sel, c);
                test = test.T.empty() ? Wrap(std::move(one), 3) : Binary(Tok::Or, 1, std::move(test), Wrap(std::move(one), 3), c);
            } while (Accept(BTok::Comma));
            Emit({Tk(Tok::If, c)});
            EmitFrag(test);
            Emit({Tk(Tok::Then, c), Tk(Tok::Begin, c), Id(matched, c), Tk(Tok::Assign, c), Id(QStringLiteral("True"), c),
                  Tk(Tok::Semi, c)});
            Emit(ParseBody({BTok::Case, BTok::End_}));
            Emit({Tk(Tok::End_, c), Tk(Tok::Semi, c)});
        }
        Expect(BTok::End_);
        Expect(BTok::Select);
    }

    TFrag CaseTest(const QString& sel, const TBasicToken& at)
    {
        TFrag value;
        value.T = {Id(sel, at)};
        if (Accept(BTok::Is)) {
            const TBasicToken& op = Next();
            const Tok rel = RelationOf(op.Kind);
            if (rel == Tok::End) Error(QStringLiteral("Comparison operator expected"), op);
            return Relation(rel, value, ParseConcat(), op);
        }
        const TFrag lo = ParseConcat();
        if (!Accept(BTok::To)) return Relation(Tok::Eq, value, lo, at);
        const TFrag hi = ParseConcat();
        return Binary(Tok::And, 2, Wrap(Relation(Tok::Ge, value, lo, at), 3), Wrap(Relation(Tok::Le, value, hi, at), 3), at);
    }

    void ParseWith()
    {
        const TBasicToken& at = Next();
        const TFrag object = ParseExpr();
        EndOfStatement();
        const QString holder = NewHidden(at);
        Emit({Id(holder, at), Tk(Tok::Assign, at)});
        EmitFrag(object);
        Emit({Tk(Tok::Semi, at)});
        Withs.push_back(holder);
        const std::vector<TToken> body = ParseBody({BTok::End_});
        Withs.pop_back();
        Expect(BTok::End_);
        Expect(BTok::With);
        EmitBlock(body, at);
        // The object is the script's again to free at the run's end.
        Emit({Tk(Tok::Semi, at), Id(holder, at), Tk(Tok::Assign, at), Tk(Tok::Nil, at)});
    }

    // Try ... Catch [e [As EClass]] ... Finally ... End Try
    void ParseTry()
    {
        const TBasicToken& at = Next();
        EndOfStatement();
        const std::vector<TToken> body = ParseBody({BTok::Catch, BTok::Finally, BTok::End_});
        std::vector<TToken> handlers;
        bool anyCatch = false, catchAll = false;
        while (Peek().Kind == BTok::Catch) {
            const TBasicToken& c = Next();
            if (catchAll) Error(QStringLiteral("A Catch without a type must be the last Catch"), c);
            anyCatch = true;
            if (Peek().Kind == BTok::Ident) {
                const TBasicToken& name = Next();
                QString cls = QStringLiteral("Exception");
                const TBasicToken* clsAt = &name;
                if (Accept(BTok::As)) {
                    clsAt = &ExpectIdent();
                    cls = clsAt->Text;
                }
                EndOfStatement();
                Put(handlers, {Id(QStringLiteral("on"), c), Id(name.Text, name), Tk(Tok::Colon, name), Id(cls, *clsAt), Tk(Tok::Do, c)});
                Put(handlers, {Tk(Tok::Begin, c)});
                Put(handlers, WithLocal(name.Text, {BTok::Catch, BTok::Finally, BTok::End_}));
                Put(handlers, {Tk(Tok::End_, c), Tk(Tok::Semi, c)});
            } else {
                EndOfStatement();
                catchAll = true;
                Put(handlers, {Tk(Tok::Else, c), Tk(Tok::Begin, c)});
                Put(handlers, ParseBody({BTok::Catch, BTok::Finally, BTok::End_}));
                Put(handlers, {Tk(Tok::End_, c)});
            }
        }
        std::vector<TToken> cleanup;
        const bool hasFinally = Accept(BTok::Finally);
        if (hasFinally) cleanup = ParseBody({BTok::End_});
        Expect(BTok::End_);
        Expect(BTok::Try);
        if (!anyCatch && !hasFinally) Error(QStringLiteral("Catch or Finally expected"), at);
        if (hasFinally) Emit({Tk(Tok::Try, at)});
        if (anyCatch) {
            Emit({Tk(Tok::Try, at)});
            Emit(body);
            Emit({Tk(Tok::Except, at)});
            // Only a catch-all: the handler runs for every error.
            if (catchAll && handlers.front().Kind == Tok::Else) handlers.erase(handlers.begin());
            Emit(handlers);
            Emit({Tk(Tok::End_, at)});
        } else {
            Emit(body);
        }
        if (hasFinally) {
            Emit({Tk(Tok::Semi, at), Tk(Tok::Finally, at)});
            Emit(cleanup);
            Emit({Tk(Tok::End_, at)});
        }
    }

    // A handler's body, with the exception's name a variable there (it indexes with '(' as others do).
    std::vector<TToken> WithLocal(const QString& name, std::initializer_list<BTok> closing)
    {
        QSet<QString>& scope = InRoutine ? Locals : Globals;
        const bool had = scope.contains(name.toLower());
        scope.insert(name.toLower());
        std::vector<TToken> body = ParseBody(closing);
        if (!had) scope.remove(name.toLower());
        return body;
    }

    void ParseThrow()
    {
        const TBasicToken& at = Next();
        Emit({Tk(Tok::Raise, at)});
        if (!AtStatementEnd()) EmitFrag(ParseExpr());
    }

    void ParseExit()
    {
        const TBasicToken& at = Next();
        const TBasicToken& what = Next();
        switch (what.Kind) {
        case BTok::Sub: case BTok::Function:
            if (!InRoutine || InFunction != (what.Kind == BTok::Function))
                Error(QStringLiteral("'Exit %1' outside a %1").arg(what.Text), what);
            Emit({Id(QStringLiteral("Exit"), at)});
            return;
        case BTok::For: case BTok::Do: {
            const TLoopKind kind = what.Kind == BTok::For ? TLoopKind::For : TLoopKind::Do;
            if (Loops.empty() || Loops.back().Kind != kind)
                Error(QStringLiteral("'Exit %1' outside a %1 loop").arg(what.Text), what);
            Emit({Id(QStringLiteral("Break"), at)});
            return;
        }
        default:
            if (InProperty && IsWord(what, "Property")) return Emit({Id(QStringLiteral("Exit"), at)});
            Error(QStringLiteral("Sub, Function, Property, For or Do expected after Exit"), what);
        }
    }

    // ---- Expressions ---------------------------------------------------------------------------------
    // Each level of parentheses counts: the Pascal side reads no deeper, and a long chain of operators
    // that needs them stops here before its copies grow.
    static void Deeper(TFrag& f, int by, const TToken& at)
    {
        f.Depth += by;
        if (f.Depth > MaxBasicNesting) throw EScriptError(QStringLiteral("Nested too deeply"), at.Line, at.Col);
    }

    static TFrag Wrap(TFrag f, int minPrec)
    {
        if (f.Prec >= minPrec) return f;
        TToken open = f.T.front(), close = f.T.front();
        open.Kind = Tok::LParen;
        close.Kind = Tok::RParen;
        open.Text.clear();
        close.Text.clear();
        Deeper(f, 1, open);
        f.T.insert(f.T.begin(), open);
        f.T.push_back(close);
        f.Prec = 3;
        f.Concat = false;
        return f;
    }

    // l op r with each side in parentheses below its least precedence.
    static TFrag Join(Tok op, TFrag l, int leftMin, TFrag r, int rightMin, int prec, const TBasicToken& at)
    {
        TFrag f = Wrap(std::move(l), leftMin);
        const TFrag right = Wrap(std::move(r), rightMin);
        f.T.push_back(Tk(op, at));
        f.T.insert(f.T.end(), right.T.begin(), right.T.end());
        f.Depth = std::max(f.Depth, right.Depth);
        f.Prec = prec;
        f.Concat = false;
        return f;
    }

    // l op r on the Pascal side, left-associative at Pascal level `level` (1 adding, 2 multiplying).
    static TFrag Binary(Tok op, int level, TFrag l, TFrag r, const TBasicToken& at)
    {
        return Join(op, std::move(l), level, std::move(r), level + 1, level, at);
    }

    static TFrag Relation(Tok op, TFrag l, TFrag r, const TBasicToken& at)
    {
        return Join(op, std::move(l), 1, std::move(r), 1, 0, at);
    }

    static TFrag Negate(TFrag f, const TBasicToken& at)
    {
        f = Wrap(std::move(f), 3);
        f.T.insert(f.T.begin(), Tk(Tok::Not, at));
        return f;
    }

    static TFrag Call(const QString& routine, std::initializer_list<const TFrag*> args, const TBasicToken& at)
    {
        TFrag f;
        f.T = {Id(routine, at), Tk(Tok::LParen, at)};
        bool first = true;
        for (const TFrag* a : args) {
            if (!std::exchange(first, false)) f.T.push_back(Tk(Tok::Comma, at));
            f.T.insert(f.T.end(), a->T.begin(), a->T.end());
            f.Depth = std::max(f.Depth, a->Depth);
        }
        f.T.push_back(Tk(Tok::RParen, at));
        Deeper(f, 1, f.T.front());
        return f;
    }

    static Tok RelationOf(BTok k)
    {
        switch (k) {
        case BTok::Eq: case BTok::Is: return Tok::Eq;
        case BTok::Ne: return Tok::Ne;
        case BTok::Lt: return Tok::Lt;
        case BTok::Le: return Tok::Le;
        case BTok::Gt: return Tok::Gt;
        case BTok::Ge: return Tok::Ge;
        default: return Tok::End;
        }
    }

    // Precedence, lowest first: Imp, Eqv, Xor, Or, And, Not, comparisons and Is, &, + -, Mod, \, * /,
    // unary minus, ^.
    TFrag ParseExpr()
    {
        TNestGuard guard(*this);
        return ParseImp();
    }

    TFrag ParseImp()
    {
        TFrag l = ParseEqv();
        while (Peek().Kind == BTok::Imp) {
            const TBasicToken& at = Next();
            l = Binary(Tok::Or, 1, Negate(std::move(l), at), ParseEqv(), at);
        }
        return l;
    }

    TFrag ParseEqv()
    {
        TFrag l = ParseLevels(LogicalLevels, 0, &TBasicReader::ParseNot);
        while (Peek().Kind == BTok::Eqv) {
            const TBasicToken& at = Next();
            l = Negate(Binary(Tok::Xor, 1, std::move(l), ParseLevels(LogicalLevels, 0, &TBasicReader::ParseNot), at), at);
        }
        return l;
    }

    // Binary operators by level, lowest first, each level binding tighter than the one before: the Basic
    // tokens, the Pascal operators they become and the Pascal precedence of those.
    struct TOpLevel {
        std::array<std::pair<BTok, Tok>, 2> Ops;
        int PascalLevel;
    };
    static constexpr TOpLevel LogicalLevels[] = {
        {{{{BTok::Xor, Tok::Xor}, {BTok::Xor, Tok::Xor}}}, 1},
        {{{{BTok::Or, Tok::Or}, {BTok::Or, Tok::Or}}}, 1},
        {{{{BTok::And, Tok::And}, {BTok::And, Tok::And}}}, 2},
    };
    static constexpr TOpLevel ArithmeticLevels[] = {
        {{{{BTok::Plus, Tok::Plus}, {BTok::Minus, Tok::Minus}}}, 1},
        {{{{BTok::Mod, Tok::Mod}, {BTok::Mod, Tok::Mod}}}, 2},
        {{{{BTok::Backslash, Tok::Div}, {BTok::Backslash, Tok::Div}}}, 2},
        {{{{BTok::Star, Tok::Star}, {BTok::Slash, Tok::Slash}}}, 2},
    };

    // The operators of levels[level] and above, left-associative; below the last level, `operand`.
    template <size_t N>
    TFrag ParseLevels(const TOpLevel (&levels)[N], size_t level, TFrag (TBasicReader::*operand)())
    {
        auto next = [&] { return level + 1 < N ? ParseLevels(levels, level + 1, operand) : (this->*operand)(); };
        TFrag l = next();
        for (;;) {
            const BTok k = Peek().Kind;
            const auto& ops = levels[level].Ops;
            const auto op = std::find_if(ops.begin(), ops.end(), [k](const auto& o) { return o.first == k; });
            if (op == ops.end()) return l;
            const TBasicToken& at = Next();
            l = Binary(op->second, levels[level].PascalLevel, std::move(l), next(), at);
        }
    }

    TFrag ParseNot()
    {
        if (Peek().Kind != BTok::Not) return ParseComparison();
        TNestGuard guard(*this);
        const TBasicToken& at = Next();
        return Negate(ParseNot(), at);
    }

    TFrag ParseComparison()
    {
        TFrag l = ParseConcat();
        for (Tok rel = RelationOf(Peek().Kind); rel != Tok::End; rel = RelationOf(Peek().Kind)) {
            const TBasicToken& at = Next();
            l = Relation(rel, std::move(l), ParseConcat(), at);
        }
        return l;
    }

    // a & b & c: each operand as text, joined with + (a chain stays flat).
    TFrag ParseConcat()
    {
        TFrag l = ParseLevels(ArithmeticLevels, 0, &TBasicReader::ParseUnary);
        while (Peek().Kind == BTok::Amp) {
            const TBasicToken& at = Next();
            const TFrag r = ParseLevels(ArithmeticLevels, 0, &TBasicReader::ParseUnary);
            TFrag joined = l.Concat ? std::move(l) : Call(ConcatHelper, {&l}, at);
            joined.T.push_back(Tk(Tok::Plus, at));
            const TFrag text = Call(ConcatHelper, {&r}, at);
            joined.T.insert(joined.T.end(), text.T.begin(), text.T.end());
            joined.Depth = std::max(joined.Depth, text.Depth);
            joined.Prec = 1;
            joined.Concat = true;
            l = std::move(joined);
        }
        return l;
    }

    TFrag ParseUnary()
    {
        if (Peek().Kind != BTok::Minus && Peek().Kind != BTok::Plus) return ParsePower();
        TNestGuard guard(*this);
        const TBasicToken& at = Next();
        TFrag operand = ParseUnary();
        if (at.Kind == BTok::Plus) return operand;
        operand = Wrap(std::move(operand), 3);
        operand.T.insert(operand.T.begin(), Tk(Tok::Minus, at));
        return operand;
    }

    // a ^ b ^ c = (a ^ b) ^ c; the exponent may carry a sign.
    TFrag ParsePower()
    {
        TFrag l = ParsePrimary();
        while (Peek().Kind == BTok::Caret) {
            const TBasicToken& at = Next();
            const TFrag r = Peek().Kind == BTok::Minus || Peek().Kind == BTok::Plus ? ParseUnary() : ParsePrimary();
            l = Call(PowerHelper, {&l, &r}, at);
        }
        return l;
    }

    TFrag ParsePrimary()
    {
        const TBasicToken& t = Peek();
        TFrag f;
        switch (t.Kind) {
        case BTok::Int: {
            Next();
            TToken k = Tk(Tok::Int, t);
            k.Int = t.Int;
            f.T = {k};
            return f;
        }
        case BTok::Float: case BTok::Date: {
            Next();
            TToken k = Tk(Tok::Float, t);
            k.Float = t.Float;
            f.T = {k};
            return t.Kind == BTok::Date ? Call(DateHelper, {&f}, t) : f;
        }
        case BTok::Str: Next(); f.T = {Tk(Tok::Str, t, t.Text)}; return f;
        case BTok::Nothing: Next(); f.T = {Tk(Tok::Nil, t)}; return f;
        case BTok::AddressOf: {
            Next();
            const TBasicToken& name = ExpectIdent();
            f.T = {Tk(Tok::At, t), Id(name.Text, name)};
            return f;
        }
        case BTok::LParen: {
            Next();
            f = Wrap(ParseExpr(), 4);   // always in parentheses: (a)(1) and (a).b keep their meaning
            Expect(BTok::RParen);
            return ParsePostfix(std::move(f), false);
        }
        case BTok::Ident:
            if (IsWord(t, "New") && Peek(1).Kind == BTok::Ident) return ParseNew();
            return ParseDesignator();
        case BTok::Dot: return ParseDesignator();
        default: Unexpected(QStringLiteral("Expression"));
        }
    }

    // A name (or .Member inside With) and its members, indexes and call arguments.
    TFrag ParseDesignator()
    {
        const TBasicToken& t = Next();
        TFrag f;
        bool indexes = false;
        if (t.Kind == BTok::Dot) {
            if (Withs.empty()) Error(QStringLiteral("'.' outside a With block"), t);
            f.T = {Id(Withs.back(), t), Tk(Tok::Dot, t)};
            const TBasicToken& member = MemberName();
            f.T.push_back(Id(member.Text, member));
        } else if (t.Kind != BTok::Ident) {
            Error(QStringLiteral("Identifier expected"), t);
        } else if (IsErr(t)) {
            return ErrProperty(t);
        } else if (!ResultName.isEmpty() && t.Text.compare(ResultName, Qt::CaseInsensitive) == 0 && Peek().Kind != BTok::LParen) {
            f.T = {Id(QStringLiteral("Result"), t)};
        } else if (IsClassField(t)) {
            // A variable of the object; before an index in parentheses, so that the index reads its value's element.
            f.T = {Id(QStringLiteral("Me"), t), Tk(Tok::Dot, t), OwnMember(t)};
            if (Peek().Kind == BTok::LParen) {
                f.T.insert(f.T.begin(), Tk(Tok::LParen, t));
                f.T.push_back(Tk(Tok::RParen, t));
            }
            indexes = true;
        } else if (InClass && !Locals.contains(t.Text.toLower()) && InClass->Has(t.Text.toLower())) {
            // A method or property of the class the routine belongs to: the object's.
            f.T = {Id(QStringLiteral("Me"), t), Tk(Tok::Dot, t), OwnMember(t)};
        } else if (IsVariable(t.Text) || Routines.contains(t.Text.toLower()) || IsHostName(t.Text) || !VBScript
                   || (!VBScript->FindRoutine(t.Text) && !VBScript->FindConstant(t.Text))) {
            f.T = {Id(t.Text, t)};
            indexes = IsVariable(t.Text) || IsHostObject(t.Text);
        } else {
            // A name of the VBScript functions means that function, whatever a Pascal library calls so.
            f.T = {Id(VBScript->Name(), t), Tk(Tok::Dot, t), Id(t.Text, t)};
        }
        return ParsePostfix(std::move(f), indexes);
    }

    // After a variable, or after a call or an index, '(' indexes; after a routine or member it calls.
    TFrag ParsePostfix(TFrag f, bool indexes)
    {
        for (;;) {
            const TBasicToken& t = Peek();
            if (Accept(BTok::Dot)) {
                const bool me = InClass && f.T.size() == 1 && f.T[0].Kind == Tok::Ident && f.T[0].Text.compare(QLatin1String("Me"), Qt::CaseInsensitive) == 0;
                const TBasicToken& member = MemberName();
                f.T.push_back(Tk(Tok::Dot, t));
                f.T.push_back(me ? OwnMember(member) : Id(member.Text, member));
                indexes = false;
            } else if (Accept(BTok::LParen)) {
                const std::vector<TFrag> args = ParseArgList(BTok::RParen);
                if (indexes && args.empty()) Error(QStringLiteral("Index expected"), t);
                f.T.push_back(Tk(indexes ? Tok::LBrack : Tok::LParen, t));
                for (size_t k = 0; k < args.size(); ++k) {
                    if (k > 0) f.T.push_back(Tk(Tok::Comma, t));
                    f.T.insert(f.T.end(), args[k].T.begin(), args[k].T.end());
                }
                f.T.push_back(Tk(indexes ? Tok::RBrack : Tok::RParen, t));
                indexes = true;
            } else {
                f.Prec = 3;
                return f;
            }
        }
    }

    // A member name may be a word the language reserves (obj.Next, E.End).
    const TBasicToken& MemberName()
    {
        const TBasicToken& t = Peek();
        if (t.Kind != BTok::Ident && t.Kind < BTok::AddressOf) Unexpected(QStringLiteral("Identifier"));
        return Next();
    }

    std::vector<TFrag> ParseArgList(BTok close)
    {
        std::vector<TFrag> args;
        if (Accept(close)) return args;
        do args.push_back(ParseExpr());
        while (Accept(BTok::Comma));
        Expect(close);
        return args;
    }
};

}  // namespace

std::shared_ptr<TProgram> CompileBasic(TatPascalScripter& scripter, const QString& source)
{
    DefineBasicHelpers(scripter.SystemLibrary());
    std::vector<TToken> tokens = TBasicReader(scripter).Translate(source);
    return CompilePascalTokens(scripter, source, std::move(tokens));
}

}  // namespace brs::script
