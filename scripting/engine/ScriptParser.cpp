/*
 * Reads Pascal source in one pass by recursive descent and builds a tree of nodes that can be run.
 * CompileFrom makes the program and a TParser; ParseProgram alternates between declarations, which
 * fill symbol tables and slot lists, and statements, which become the main block. Names are
 * resolved to slots, routines, objects or library members as they are met, and calls of routines
 * not yet seen are kept as fixups that BindFixups settles at the end. The tables for the current
 * routine are set aside while a nested one is read, so the order of saving, reading and restoring
 * matters. Errors leave as exceptions, with no recovery.
 */
#include "ScriptParser.h"

#include "BasicRuntime.h"
#include "PascalScripter.h"
#include "ScriptLexer.h"
#include "ScriptNodes.h"

#include <QSet>

#include <algorithm>
#include <deque>

namespace brs::script {

namespace {

// Limits the recursion of the parser and with it the depth of the tree. Statements, expressions,
// factors and nested routines draw on the same count, so one pair of parentheses costs two: one
// for ParseExpr and one for ParseFactor.
constexpr int MaxNesting = 200;

// A built-in that the parser turns into a node of its own instead of a library call, because it
// may write its argument or depend on the argument's declared type.
struct TIntrinsicName {
    const char* Name;
    TIntrinsicKind Kind;
    int MinArgs, MaxArgs;
    bool NeedsVariable;   // the first argument is written
};
// The argument limits include the variable itself: Inc(i) has one argument, Inc(i, 5) two,
// SetLength(a, 3, 4) three.
constexpr std::array Intrinsics = {
    TIntrinsicName{"Length", TIntrinsicKind::Length, 1, 1, false},
    TIntrinsicName{"High", TIntrinsicKind::High, 1, 1, false},
    TIntrinsicName{"Low", TIntrinsicKind::Low, 1, 1, false},
    TIntrinsicName{"Ord", TIntrinsicKind::Ord, 1, 1, false},
    TIntrinsicName{"Chr", TIntrinsicKind::Chr, 1, 1, false},
    TIntrinsicName{"Assigned", TIntrinsicKind::Assigned, 1, 1, false},
    TIntrinsicName{"Inc", TIntrinsicKind::Inc, 1, 2, true},
    TIntrinsicName{"Dec", TIntrinsicKind::Dec, 1, 2, true},
    TIntrinsicName{"SetLength", TIntrinsicKind::SetLength, 2, 3, true},
    TIntrinsicName{"Succ", TIntrinsicKind::Succ, 1, 1, false},
    TIntrinsicName{"Pred", TIntrinsicKind::Pred, 1, 1, false},
    TIntrinsicName{"Include", TIntrinsicKind::Include, 2, 2, true},
    TIntrinsicName{"Exclude", TIntrinsicKind::Exclude, 2, 2, true},
};

// High and Low of a simple type name.
bool TypeBounds(TSlotType type, bool high, TScriptValue& out)
{
    // Types without ordinal bounds, such as Double or String, give false and leave out alone;
    // ParseRange and IntrinsicCall then treat the name as an ordinary expression.
    switch (type) {
    case TSlotType::Integer: out = TScriptValue(high ? INT_MAX : INT_MIN); return true;
    case TSlotType::Int64: out = TScriptValue(high ? static_cast<long long>(INT64_MAX) : static_cast<long long>(INT64_MIN)); return true;
    case TSlotType::Byte: out = TScriptValue(high ? 255 : 0); return true;
    case TSlotType::Word: out = TScriptValue(high ? 65535 : 0); return true;
    case TSlotType::ShortInt: out = TScriptValue(high ? 127 : -128); return true;
    case TSlotType::SmallInt: out = TScriptValue(high ? 32767 : -32768); return true;
    case TSlotType::Cardinal: out = high ? TScriptValue(4294967295LL) : TScriptValue(0); return true;
    case TSlotType::Char: out = TScriptValue(QString(QChar(high ? char16_t(0xFFFF) : char16_t(0)))); return true;
    case TSlotType::Boolean: out = TScriptValue(high); return true;
    default: return false;
    }
}

// The result points into the constant table, so it stays valid for the whole run of the program.
const TIntrinsicName* FindIntrinsic(const QString& name)
{
    for (const TIntrinsicName& i : Intrinsics)
        if (name.compare(QLatin1String(i.Name), Qt::CaseInsensitive) == 0) return &i;
    return nullptr;
}

// Words such as class, type, property, read or forward are no keywords of the lexer. They arrive
// as identifiers and are recognised with this comparison where the grammar allows them.
bool Is(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// A name in a scope: a variable in a slot, a var parameter, or a constant.
struct TSym {
    // The kind decides which node SymNode makes. UpLocal and UpRef are not entered in a scope
    // table; FindOuterSym derives them from Local and RefParam when an inner routine uses the
    // name.
    enum Kind { Local, Global, RefParam, Const, UpLocal, UpRef } K = Local;
    // Its meaning follows the kind: a frame slot for Local, an index into the program's globals
    // for Global, and the number of the reference for RefParam.
    int Slot = 0;
    TSlotType Type = TSlotType::Variant;
    TScriptValue Value;
    TArrayShape Shape;
    TSetRange Elements;   // sets: the ordinals of the elements they may hold
    bool Procedural = false;   // holds a routine (@Routine), called as f(...) or as a statement
    int Hops = 0;              // UpLocal, UpRef: the routine levels out it lives in
};

// What ParseType finds out about a type. Every variable, field, parameter or result declared with
// it copies the parts it needs; the array shape itself is shared through its pointer.
struct TTypeDecl {
    TSlotType Type = TSlotType::Variant;
    TArrayShape Shape;   // arrays
    TSetRange Elements;  // sets of numbers or of an enumeration
    bool Procedural = false;
};

// A `with` of the statement being read: an object in a hidden slot, or a record (Record set) behind the
// reference RefIndex of the current frame.
struct TWithScope {
    // Slot is filled for both forms, but name lookup uses it for objects only; a record is reached
    // through RefIndex.
    TSym Slot;
    TArrayShape Record;
    int RefIndex = -1;
};

// What the reader keeps of a routine while it reads a routine declared inside it.
struct TRoutineScope {
    // Routine is the enclosing one, to be made current again; the three tables are moved in here
    // and moved back by ParseNestedRoutine.
    TScriptRoutine* Routine;
    QHash<TNameKey, TSym> Syms;
    QHash<TNameKey, TTypeDecl> Types;
    QHash<TNameKey, TScriptRoutine*> Routines;
};

// A call of a routine declared further down, bound when the source is read.
struct TFixup {
    // Points at a node the tree owns. Moving the owning pointer into its parent does not move the
    // node, so the address still holds when BindFixups fills in the routine.
    TCallScript* Call;
    QString Name;
    int Line, Col;
};

// One parser reads one program. It writes slots, initial values and routines directly into P while
// it reads, so a parse that throws leaves P half filled and the caller has to drop it.
class TParser {
public:
    TParser(TatPascalScripter& s, TProgram& p) : S(s), P(p) {}

    // Reports at the token not yet consumed, which is where reading stopped. CompileFrom uses it
    // for errors that carry no position of their own.
    [[noreturn]] void FailHere(const QString& message) const { Error(message, Peek()); }

    // The tokens another front end made from its source, read in place of the source's own.
    void Preset(std::vector<TToken> tokens) { T = std::move(tokens); }

    // Reads the whole program. Declarations and bare statements may follow each other in any order
    // at this level, and a usual begin ... end block is just one more statement.
    void ParseProgram(const QString& source)
    {
        // Tokens given through Preset are used as they are; an empty preset falls back to reading
        // the source.
        if (T.empty()) T = Tokenize(source);
        // Both variables are made before the first declaration is read, so their names are taken
        // in the global scope and a script that declares them again gets a redeclaration error.
        P.InputSlot = NewGlobal(QStringLiteral("Input"), TSlotType::Variant);
        P.ResultSlot = NewGlobal(QStringLiteral("Result"), TSlotType::Variant);
        auto main = std::make_unique<TCompound>();
        if (Peek().Kind == Tok::Program) { Next(); ExpectIdent(); Expect(Tok::Semi); }
        while (Peek().Kind != Tok::End) {
            if (Peek().Kind == Tok::Semi || Peek().Kind == Tok::Dot) { Next(); continue; }
            // Declarations are tried first because type, class and constructor are plain
            // identifiers that would otherwise be read as the start of a statement.
            if (ParseDeclaration()) continue;
            if (TStmtPtr st = ParseStatement()) main->Body.push_back(std::move(st));
            // A stray end or else makes ParseStatement return null without consuming anything.
            // This check turns that into an error; without it the loop would see the same token
            // for ever.
            const Tok k = Peek().Kind;
            if (k != Tok::Semi && k != Tok::Dot && k != Tok::End) Unexpected(QStringLiteral("';'"));
        }
        // One statement runs directly.
        if (main->Body.size() == 1) P.Main = std::move(main->Body.front());
        else P.Main = std::move(main);
        // Has to wait until the last token is read, as a call may name a routine declared at the
        // very end.
        BindFixups();
    }

private:
    TatPascalScripter& S;
    TProgram& P;
    // The last token must be End: Peek and Next stop on it instead of running off the list.
    std::vector<TToken> T;
    size_t I = 0;
    // Stays set when reading a library fails, so Error and FailHere can still name the file the
    // position belongs to.
    QString File;                               // the script library being read, for messages
    QHash<TNameKey, TSym> GlobalSyms;
    TScriptRoutine* Routine = nullptr;          // the routine being read (null: the main block)
    QHash<TNameKey, TSym> LocalSyms;
    QHash<TNameKey, TTypeDecl> GlobalTypes, LocalTypes;   // type sections
    QHash<TNameKey, TScriptRoutine*> LocalRoutines;       // routines declared inside the routine being read
    std::vector<TRoutineScope> Outer;                     // the routines around it, innermost last
    // A deque because FindOuterSym hands out pointers to its elements, and adding to the end of a
    // deque leaves those in place.
    std::deque<TSym> UpSyms;                              // names of those routines as seen from inside
    // Searched before the routine's own names, so a handler's variable hides a parameter or global
    // of the same name while its body is read.
    std::vector<std::pair<QString, TSym>> BlockNames;   // E of `on E: ... do`, innermost last
    std::vector<TWithScope> Withs;
    std::vector<TFixup> Fixups;
    // Lower-case names of the library files already read, so a file named in several uses clauses
    // is read once.
    QSet<QString> UsedFiles;
    // Raised and lowered by TNestGuard; CountLink adds the links of a chain to it without storing
    // them.
    int Nesting = 0;
    // ParseFlow refuses break and continue while it is 0.
    int Loops = 0;                              // loops around the statement being read
    uint32_t Read = 0;                          // tokens read, for polling the cancel flag
    // Classes the script declares (on the objects Basic classes use), and those named before their
    // declaration is complete (forward, or a field of the class being declared).
    QHash<TNameKey, std::shared_ptr<basic::TBasicClass>> ScriptClasses;
    // A forward class is known here before ScriptClasses has it, which lets ParseType accept it as
    // an object type while its members cannot be used yet.
    QSet<QString> ClassNames;   // lower case
    // Needed beside the class's own tables because those start as a copy of the parent's, so they
    // cannot tell an inherited member from one declared a moment ago.
    QSet<QString> OwnMembers;   // of the class being declared, lower case
    // Routine is the internal name the body is filed under, Shown the Class.Name form for the
    // message if the body is missing.
    struct TDeclaredMethod {
        QString Routine, Shown;
        int Line, Col;
    };
    std::vector<TDeclaredMethod> DeclaredMethods;   // each needs its body
    // Non-null exactly while names may mean members of Self. It stays set for routines nested in
    // the method and is cleared when the method's own body ends.
    std::shared_ptr<const basic::TBasicClass> MethodClass;   // the class of the method being read
    bool InClassMethod = false;      // the method being read is a class method (Self is nil)
    // Set by ParseDeclaration and taken back by ReadRoutine, which compares it with how the class
    // declared the method.
    bool ClassPrefix = false;        // `class` stood before the routine being read
    QString MethodName;                                      // that method as its class declares it

    // ---- Tokens ----------------------------------------------------------------------------------
    const TToken& Peek(size_t ahead = 0) const { return T[std::min(I + ahead, T.size() - 1)]; }
    // Returns the current token and steps past it, except at the last one, where it stays. The
    // reference points into T and remains valid while reading goes on.
    const TToken& Next()
    {
        const TToken& t = T[I];
        if (I + 1 < T.size()) ++I;
        // The scripter is asked once in 1024 tokens, which keeps the cost away from ordinary
        // reading and still ends a huge source soon after a cancel.
        if ((++Read & 1023) == 0 && S.CancelRequested())
            throw EScriptError(QStringLiteral("Script compilation was cancelled"), t.Line, t.Col, true);
        return t;
    }
    // Consumes the token only on a match, so optional syntax can be written as a condition: a
    // false result leaves the position as it was.
    bool Accept(Tok k)
    {
        if (Peek().Kind != k) return false;
        Next();
        return true;
    }
    // Adds the library file to the message, since line and column refer to that file and not to
    // the script being compiled.
    [[noreturn]] void Error(const QString& message, const TToken& at) const
    {
        const QString text = File.isEmpty() ? message : QStringLiteral("%1 (in %2)").arg(message, File);
        throw EScriptError(text, at.Line, at.Col);
    }
    // Shows an identifier as the script wrote it; other tokens are shown by kind, so a wrong
    // number or text literal does not appear with its value.
    [[noreturn]] void Unexpected(const QString& expected) const
    {
        const TToken& t = Peek();
        QString found = TokenText(t.Kind);
        if (t.Kind == Tok::Ident) found = QStringLiteral("identifier '%1'").arg(t.Text);
        Error(QStringLiteral("%1 expected but %2 found").arg(expected, found), t);
    }
    void Expect(Tok k)
    {
        if (!Accept(k)) Unexpected(TokenText(k));
    }
    QString ExpectIdent()
    {
        if (Peek().Kind != Tok::Ident) Unexpected(QStringLiteral("Identifier"));
        return Next().Text;
    }
    // Gives a new node the position that run-time errors will report, and returns the node with
    // its own type so that the call can be wrapped into a typed pointer.
    template <class N>
    N* At(N* node, const TToken& t)
    {
        node->Line = t.Line;
        node->Col = t.Col;
        return node;
    }

    // Must be held as a local variable for as long as the recursion it counts: the destructor
    // gives the level back on return as well as on an exception.
    struct TNestGuard {
        TParser& P;
        explicit TNestGuard(TParser& p) : P(p)
        {
            if (++P.Nesting > MaxNesting) P.Error(QStringLiteral("Nested too deeply"), P.Peek());
        }
        ~TNestGuard() { --P.Nesting; }
    };

    // ---- Slots -------------------------------------------------------------------------------------
    int NewGlobal(const QString& name, TSlotType type, TArrayShape shape = nullptr, TSetRange elements = {})
    {
        // A slot number is the index in the program's globals, which only grow while parsing, so
        // numbers already built into nodes stay right.
        const int slot = static_cast<int>(P.Globals.size());
        P.Globals.emplace_back();
        // Without a name the slot exists but no script name can reach it, which is what NewHidden
        // wants.
        if (!name.isEmpty()) GlobalSyms.insert(TNameKey{name}, TSym{TSym::Global, slot, type, {}, std::move(shape), elements});
        return slot;
    }
    // A hidden variable of the current scope (the object of a `with`, the E of a handler).
    TSym NewHidden()
    {
        // In a routine the hidden variable lives in the frame, so each call has its own; in the
        // main block it has to be a global.
        if (Routine) return TSym{TSym::Local, Routine->FrameSize++, TSlotType::Variant, {}, {}, {}};
        return TSym{TSym::Global, NewGlobal(QString(), TSlotType::Variant), TSlotType::Variant, {}, {}, {}};
    }
    // Turns a symbol into the node that reads or writes it. A fresh node is made at every use
    // because each has its own position and its own owner in the tree.
    TExprPtr SymNode(const TSym& sym, const TToken& at)
    {
        TExpr* e = nullptr;
        switch (sym.K) {
        case TSym::Local: e = new TLocal(sym.Slot, sym.Type); break;
        case TSym::Global: e = new TGlobal(sym.Slot, sym.Type); break;
        case TSym::RefParam: e = new TRefParam(sym.Slot, sym.Type); break;
        case TSym::Const: e = new TConst(sym.Value); break;
        case TSym::UpLocal: e = new TUpLocal(sym.Slot, sym.Type, sym.Hops); break;
        case TSym::UpRef: e = new TUpRef(sym.Slot, sym.Type, sym.Hops); break;
        }
        // The array shape travels with the expression; indexing, record fields, High and Low and
        // the copying of arrays are decided from it later. Constants carry none.
        if (sym.K != TSym::Const) e->Shape = sym.Shape;
        e->Line = at.Line;
        e->Col = at.Col;
        return TExprPtr(e);
    }
    // 0 in the main block, 1 in a routine, one more for each routine around it.
    int Level() const { return Routine ? static_cast<int>(Outer.size()) + 1 : 0; }

    // Looks at the current scope only, so a local name may hide a global one. Variables, constants
    // and routines share one set of names; type names are checked separately by ParseTypeSection.
    void CheckNew(const QString& name, const TToken& at)
    {
        const bool taken = Routine ? LocalSyms.contains(TNameKey{name}) || LocalRoutines.contains(TNameKey{name})
                                   : (GlobalSyms.contains(TNameKey{name}) || P.RoutineByName.contains(TNameKey{name}));
        if (taken) Error(QStringLiteral("Identifier redeclared: '%1'").arg(name), at);
    }

    // ---- Declarations ------------------------------------------------------------------------------
    bool ParseDeclaration()
    {
        // Reads one declaration and tells whether there was one. On false nothing has been
        // consumed and the caller tries a statement.
        switch (Peek().Kind) {
        case Tok::Uses: ParseUses(); return true;
        case Tok::Var: Next(); ParseVarSection(); return true;
        case Tok::Const: Next(); ParseConstSection(); return true;
        case Tok::Procedure: case Tok::Function: ParseRoutine(); return true;
        default:
            if (MethodBodyFollows()) { ParseRoutine(); return true; }
            // Two tokens are needed here, since class alone could be an ordinary identifier at
            // this place.
            if (Peek().Kind == Tok::Ident && Is(Peek().Text, "class") && (Peek(1).Kind == Tok::Procedure || Peek(1).Kind == Tok::Function)) {
                Next();
                ClassPrefix = true;
                ParseRoutine();
                return true;
            }
            if (!TypeSectionFollows()) return false;
            Next();
            ParseTypeSection();
            return true;
        }
    }

    // constructor TFoo.Create ...; destructor TFoo.Destroy ...
    bool MethodBodyFollows() const
    {
        // Three tokens decide it, so a variable that happens to be called constructor can still
        // start a statement.
        return Peek().Kind == Tok::Ident && (Is(Peek().Text, "constructor") || Is(Peek().Text, "destructor"))
            && Peek(1).Kind == Tok::Ident && Peek(2).Kind == Tok::Dot;
    }

    bool TypeSectionFollows() const
    {
        // The pattern "type Name =" is checked in full for the same reason: type is no keyword,
        // and a script may use it as a name.
        return Peek().Kind == Tok::Ident && Is(Peek().Text, "type") && Peek(1).Kind == Tok::Ident && Peek(2).Kind == Tok::Eq;
    }

    // type Name = <type>; ...: names for array, set, enumeration and simple types, and procedural types
    // (procedure/function with their parameters, "of object" too), whose variables hold a routine.
    void ParseTypeSection()
    {
        // Goes on while a name and an equals sign follow, so one type section can hold many
        // declarations and ends by itself at whatever comes next.
        while (DeclarationFollows({Tok::Eq})) {
            const TToken t = Peek();
            const QString name = ExpectIdent();
            Expect(Tok::Eq);
            if (Peek().Kind == Tok::Ident && Is(Peek().Text, "class") && Peek(1).Kind != Tok::Of) {
                ParseClassType(name, t);
                Expect(Tok::Semi);
                continue;
            }
            // The second type in "type Name = type Integer" is skipped; the new name then stands
            // for the same type.
            if (Peek().Kind == Tok::Ident && Is(Peek().Text, "type")) Next();
            TTypeDecl decl;
            if (Peek().Kind == Tok::Procedure || Peek().Kind == Tok::Function) decl = ParseProceduralType();
            else decl = ParseType();
            Expect(Tok::Semi);
            // Checked after the type has been read, because an enumeration adds names to the same
            // scope: type A = (A, B) is refused here.
            CheckNew(name, t);
            // FindTypeName also searches the surrounding scopes, so a local type cannot reuse the
            // name of a type that is visible from outside.
            if (FindTypeName(name)) Error(QStringLiteral("Identifier redeclared: '%1'").arg(name), t);
            (Routine ? LocalTypes : GlobalTypes).insert(TNameKey{name}, decl);
        }
    }

    // ---- Classes ---------------------------------------------------------------------------------
    // Name = class[(Parent)] fields, methods, constructors, a destructor and properties end: an object of
    // it holds its fields by name; its methods are routines with the object as their first parameter Self.
    // Methods are found by the object's class, so an override replaces its parent's method everywhere.
    void ParseClassType(const QString& name, const TToken& at)
    {
        Next();   // class
        if (Routine) Error(QStringLiteral("A class cannot be declared inside a routine"), at);
        const QString key = name.toLower();
        // A class declared forward is in ClassNames but not in ScriptClasses, so its full
        // declaration passes this test, while a second full one does not.
        if (ScriptClasses.contains(TNameKey{name}) || FindTypeName(name)) Error(QStringLiteral("Identifier redeclared: '%1'").arg(name), at);
        auto cls = std::make_shared<basic::TBasicClass>();
        bool header = false;
        if (Accept(Tok::LParen)) {
            const TToken pt = Peek();
            const QString parent = ExpectIdent();
            Expect(Tok::RParen);
            header = true;
            // The new class starts as a copy of its parent, so later lookups find inherited
            // members in the class's own tables without walking up. Own declarations then
            // overwrite the copied entries.
            if (const auto p = ScriptClasses.value(TNameKey{parent})) {
                *cls = *p;
                cls->Parent = p;
            } else if (const TatScriptClass* host = Is(parent, "TObject") ? nullptr : S.FindClass(parent)) {
                // A class of the program: its objects are the program's, made by its constructors.
                const TatRoutine* create = host->FindMethod(QStringLiteral("Create"));
                // The program's class must offer a Create that is called on the class itself; it
                // is what later makes the object behind the script's one.
                if (!host->Info() || !create || !create->IsClassMethod)
                    Error(QStringLiteral("A script class cannot derive from '%1': the program gives it no constructor").arg(parent), pt);
                cls->HostClass = host->Name();
            } else if (!Is(parent, "TObject")) {
                Error(QStringLiteral("A script class derives from TObject, from a class the script declares or from a class of the program: '%1'").arg(parent), pt);
            }
        }
        cls->Name = name;
        // "TFoo = class;" is a forward declaration, but "TFoo = class(TBar);" is complete and
        // simply adds no members. The header flag tells the two apart.
        if (Peek().Kind == Tok::Semi && !header) {   // forward: declared in full further down
            ClassNames.insert(key);
            return;
        }
        CheckNew(name, at);
        // Entered before the body is read so that a field can have the type of its own class, as
        // in Next: TNode.
        ClassNames.insert(key);
        OwnMembers.clear();
        if (Peek().Kind != Tok::Semi) {
            // A state of the member loop: after class var the following lines declare class
            // variables, until a visibility word, a plain var, a method or a property resets it.
            bool classVars = false;   // after `class var`, variables are the class's until the next section
            while (!Accept(Tok::End_)) {
                const TToken& k = Peek();
                if (k.Kind == Tok::End) Unexpected(QStringLiteral("'end'"));
                if (k.Kind == Tok::Var) { Next(); classVars = false; continue; }
                // Visibility words are accepted and have no further effect; members are not marked
                // with them.
                if (k.Kind == Tok::Ident && (Is(k.Text, "private") || Is(k.Text, "protected") || Is(k.Text, "public")
                                             || Is(k.Text, "published") || Is(k.Text, "strict"))) {
                    Next();
                    classVars = false;
                    continue;
                }
                // Only class var, class procedure and class function are known, told apart by the
                // token after; anything else stops with an error.
                if (k.Kind == Tok::Ident && Is(k.Text, "class")) {
                    const Tok after = Peek(1).Kind;
                    if (after == Tok::Var) {
                        Next();
                        Next();
                        classVars = true;
                        continue;
                    }
                    if (after == Tok::Procedure || after == Tok::Function) {
                        Next();
                        classVars = false;
                        ParseMethodHead(*cls, true);
                        continue;
                    }
                    Error(QStringLiteral("Class properties are not supported in script classes"), k);
                }
                if (k.Kind == Tok::Procedure || k.Kind == Tok::Function
                    || (k.Kind == Tok::Ident && (Is(k.Text, "constructor") || Is(k.Text, "destructor")))) {
                    classVars = false;
                    ParseMethodHead(*cls);
                    continue;
                }
                // Requires a name after the word property, so a field that is itself called
                // property still reaches ParseFieldDecl.
                if (k.Kind == Tok::Ident && Is(k.Text, "property") && Peek(1).Kind == Tok::Ident) {
                    classVars = false;
                    ParsePropertyDecl(*cls);
                    continue;
                }
                ParseFieldDecl(*cls, classVars);
            }
        }
        // Done after the end of the body: inside its own declaration the class is known as a type
        // name but not yet as a class with constructors.
        ScriptClasses.insert(TNameKey{name}, cls);
        // Comes last because the class must have all its members by now. The constructor routines
        // that ScriptClassName looks up by name are expected to be registered from here on.
        basic::DefineBasicClass(S, cls);
    }

    // Whether the class of the program a script class derives from has a member of that name.
    bool HostHas(const basic::TBasicClass& cls, const QString& name) const
    {
        // An empty HostClass means the class descends from TObject alone. It is copied from parent
        // to child, so this works at any depth of derivation.
        const TatScriptClass* host = cls.HostClass.isEmpty() ? nullptr : S.FindClass(cls.HostClass);
        return host && (host->FindMethod(name) || host->FindProp(name) || (host->Info() && host->Info()->FindProperty(name)));
    }

    bool IsClassMember(const basic::TBasicClass& cls, const QString& name) const
    {
        // Constructors are left out on purpose of the test: they are kept in a table of their own
        // and callers that care ask for them as well. The tables are keyed by lower-case names.
        const QString key = name.toLower();
        return cls.Fields.contains(key) || cls.Methods.contains(key) || cls.Getters.contains(key) || cls.Setters.contains(key)
            || cls.ClassVars.contains(key);
    }

    // A name the class being declared already declared is an error; so is a variable named like an
    // inherited member (methods and properties may replace inherited ones).
    void CheckNewMember(const basic::TBasicClass& cls, const QString& name, const TToken& at, bool mayReplace)
    {
        const QString key = name.toLower();
        // The parent's tables already include everything the parent inherited, so looking one step
        // up is enough.
        const bool inherited = cls.Parent && (IsClassMember(*cls.Parent, name) || cls.Parent->Constructors.contains(key));
        if (OwnMembers.contains(key) || (inherited && !mayReplace)) Error(QStringLiteral("Identifier redeclared: '%1'").arg(name), at);
        OwnMembers.insert(key);
    }

    // Variables of the object, or with classVar of the class: one hidden global each, which derived
    // classes share.
    void ParseFieldDecl(basic::TBasicClass& cls, bool classVar = false)
    {
        // The names come before their type, so they are collected first with their positions, and
        // a duplicate can be reported at the right name.
        std::vector<std::pair<QString, TToken>> names;
        do {
            const TToken t = Peek();
            names.emplace_back(ExpectIdent(), t);
        } while (Accept(Tok::Comma));
        Expect(Tok::Colon);
        const TTypeDecl type = ParseType();
        Expect(Tok::Semi);
        if (classVar) {
            for (const auto& [name, t] : names) {
                CheckNewMember(cls, name, t, false);
                // The dollar sign begins a hexadecimal number in scripts, so a name like
                // $TFoo$Count cannot be typed there and clashes with no variable.
                const QString hidden = QStringLiteral("$%1$%2").arg(cls.Name, name);
                P.GlobalInits.push_back(TSlotInit{NewGlobal(hidden, type.Type, type.Shape, type.Elements), type.Type, type.Shape, false, TScriptValue()});
                // Derived classes copy this entry, hidden name included. That is how TFoo.Count
                // and TChild.Count end up as one variable.
                cls.ClassVars.insert(name.toLower(), hidden);
            }
            return;
        }
        // The start value is worked out once for the whole line; a, b: Integer gives both fields
        // the same 0.
        const Variant init = InitialValue(TSlotInit{0, type.Type, type.Shape, false, TScriptValue()}).ToVariant();
        for (const auto& [name, t] : names) {
            CheckNewMember(cls, name, t, false);
            cls.AddField(name.toLower(), name, init);
        }
    }

    // The parameters of a declared method: how many, and which are var or out.
    uint64_t ParseDeclaredParams()
    {
        // Collects one bit per parameter, the lowest for the first: (a: Integer; var b, c: String)
        // gives binary 110. The names are dropped, as the body's own heading declares them again.
        uint64_t byRef = 0;
        int count = 0;
        if (!Accept(Tok::LParen) || Accept(Tok::RParen)) return 0;
        do {
            const bool ref = Accept(Tok::Var) || Accept(Tok::Out);
            if (!ref) Accept(Tok::Const);
            do {
                ExpectIdent();
                // The mask has 64 bits, and shifting by 64 or more would be undefined; the count
                // itself still goes on.
                if (ref && count < 64) byRef |= uint64_t(1) << count;
                ++count;
            } while (Accept(Tok::Comma));
            if (Accept(Tok::Colon)) ParseType();
            if (Accept(Tok::Eq)) ParseExpr();
        } while (Accept(Tok::Semi));
        Expect(Tok::RParen);
        return byRef;
    }

    // procedure|function|constructor|destructor Name(params)[: Type]; [virtual; override; abstract; ...]
    void ParseMethodHead(basic::TBasicClass& cls, bool classMethod = false)
    {
        // Reads a method heading inside a class. It records the method under its lower-case name
        // and notes that a body must follow; the body itself is read much later by ReadRoutine.
        const TToken kw = Next();
        const TToken nt = Peek();
        const QString name = ExpectIdent();
        const QString key = name.toLower();
        const bool ctor = kw.Kind == Tok::Ident && Is(kw.Text, "constructor");
        const bool dtor = kw.Kind == Tok::Ident && Is(kw.Text, "destructor");
        basic::TBasicMember m;
        m.Name = name;
        // The same pattern is built in ReadRoutine from TFoo.Name, and that is how the body finds
        // its declaration. A change here must be made there too.
        m.Routine = QStringLiteral("$%1$%2").arg(cls.Name, name);
        m.ByRef = ParseDeclaredParams();
        if (kw.Kind == Tok::Function) {
            Expect(Tok::Colon);
            ParseType();
        }
        Expect(Tok::Semi);
        bool override = false, abstract = false;
        // Directives are identifiers as well, so the first word that is none of them ends the loop
        // and is left for the member loop, for instance private or the name of a field.
        while (Peek().Kind == Tok::Ident) {
            const QString& d = Peek().Text;
            if (Is(d, "override")) override = true;
            else if (Is(d, "abstract")) abstract = true;
            else if (!Is(d, "virtual") && !Is(d, "dynamic") && !Is(d, "overload") && !Is(d, "reintroduce") && !Is(d, "static"))
                break;
            Next();
            Expect(Tok::Semi);
        }
        // The destructor's name is inherited with the copied tables, so a derived class has to
        // keep the name its parent used.
        if (dtor && !cls.DestructorName.isEmpty() && cls.DestructorName.compare(name, Qt::CaseInsensitive) != 0)
            Error(QStringLiteral("A class has one destructor: '%1'").arg(cls.DestructorName), nt);
        CheckNewMember(cls, name, nt, true);
        const bool inherited = (cls.Parent && (IsClassMember(*cls.Parent, name) || cls.Parent->Constructors.contains(key)))
            || HostHas(cls, name);
        // TObject's Create and Destroy may be overridden by any class.
        const bool fromObject = (ctor && Is(name, "Create")) || (dtor && Is(name, "Destroy"));
        // An override must have something to replace: a member or constructor of a script parent,
        // a member of the program's class, or TObject's Create and Destroy.
        if (override && !inherited && !fromObject) Error(QStringLiteral("Method '%1' not found in base class").arg(name), nt);
        // An empty routine name is the mark of an abstract method. InheritedCall, ClassMethodCall
        // and ParsePropertyDecl test for it, and no body is demanded at the end.
        if (abstract) m.Routine.clear();
        else DeclaredMethods.push_back({m.Routine, QStringLiteral("%1.%2").arg(cls.Name, name), nt.Line, nt.Col});
        // The removal is needed because the set was copied from the parent: a method that was a
        // class method there may be declared again as an ordinary one.
        if (classMethod) cls.ClassMethods.insert(key);
        else cls.ClassMethods.remove(key);
        if (ctor) {
            cls.Constructors.insert(key, m);
        } else {
            cls.Methods.insert(key, m);
            // A destructor is entered among the methods like any other and is additionally
            // remembered by name and routine for the end of an object's life.
            if (dtor) {
                cls.DestructorName = name;
                cls.Terminate = m.Routine;
            }
        }
    }

    // property Name[[indexes]]: Type read Field|Getter write Field|Setter [; default];
    void ParsePropertyDecl(basic::TBasicClass& cls)
    {
        // Reads a property and binds its accessors at once, so a field or method named after read
        // or write must be declared above it or be inherited.
        Next();   // property
        const TToken nt = Peek();
        const QString name = ExpectIdent();
        // Counts index names, not groups: [X, Y: Integer] has two indexes, and so has [X: Integer;
        // Y: String].
        int indexes = 0;
        if (Accept(Tok::LBrack)) {
            do {
                Accept(Tok::Const);
                do {
                    ExpectIdent();
                    ++indexes;
                } while (Accept(Tok::Comma));
                Expect(Tok::Colon);
                ParseType();
            } while (Accept(Tok::Semi));
            Expect(Tok::RBrack);
        }
        Expect(Tok::Colon);
        ParseType();
        CheckNewMember(cls, name, nt, true);
        const QString key = name.toLower();
        bool any = false;
        // Takes read and write in either order. One of them is enough, none is an error.
        for (;;) {
            const TToken& k = Peek();
            const bool read = k.Kind == Tok::Ident && Is(k.Text, "read");
            if (!read && !(k.Kind == Tok::Ident && Is(k.Text, "write"))) break;
            Next();
            const TToken at = Peek();
            const QString target = ExpectIdent().toLower();
            basic::TBasicMember m{name, {}, 0, false, {}, indexes};
            // A field can back a plain property only; an indexed property needs a method, which
            // receives the indexes. Abstract methods are refused since there is no routine to
            // bind.
            if (cls.Fields.contains(target) && indexes == 0) m.Field = target;
            else if (const auto method = cls.Methods.constFind(target); method != cls.Methods.cend() && !method->Routine.isEmpty()) m.Routine = method->Routine;
            else Error(QStringLiteral("Undeclared identifier: '%1'").arg(at.Text), at);
            (read ? cls.Getters : cls.Setters).insert(key, m);
            any = true;
        }
        if (!any) Unexpected(QStringLiteral("'read' or 'write'"));
        Expect(Tok::Semi);
        // The semicolon after default is part of the test, so a following field that is called
        // default is not mistaken for the directive.
        if (Peek().Kind == Tok::Ident && Is(Peek().Text, "default") && Peek(1).Kind == Tok::Semi) {
            if (indexes == 0) Error(QStringLiteral("A default property must have indexes: '%1'").arg(name), Peek());
            Next();
            Next();
            cls.DefaultProperty = key;
        }
    }

    // A name inside a method that is no local: a member of Self.
    bool LocalName(const QString& name) const
    {
        // Tells whether a name belongs to the code around it and not to the object. It covers
        // handler variables, the method's own names and those of the routines around, so a
        // parameter called Count hides the field Count.
        for (const auto& b : BlockNames)
            if (b.first.compare(name, Qt::CaseInsensitive) == 0) return true;
        const TNameKey key{name};
        if (LocalSyms.contains(key) || LocalRoutines.contains(key)) return true;
        for (const TRoutineScope& o : Outer)
            if (o.Syms.contains(key) || o.Routines.contains(key)) return true;
        return false;
    }

    // Builds the access of a member through Self. The caller has already consumed the name and
    // made sure that it belongs to the class.
    TExprPtr SelfMember(const TToken& t)
    {
        const TSym* self = FindSym(QStringLiteral("Self"));
        auto m = std::unique_ptr<TMember>(At(new TMember, t));
        m->Name = t.Text;
        m->Obj = SymNode(*self, t);
        // In the method itself Self is a local variable, and its slot is noted. In a routine
        // nested in the method it is a variable further out, and no slot is set.
        if (auto* local = dynamic_cast<const TLocal*>(m->Obj.get())) m->ObjSlot = local->Slot;
        // A variable's element (FItems[i]) is indexed in its value, which an assignment writes back whole.
        if (Accept(Tok::LParen)) m->Args = ParseArgs(Tok::RParen);
        else if (!MethodClass->Fields.contains(t.Text.toLower()) && Accept(Tok::LBrack)) { m->Args = ParseArgs(Tok::RBrack); m->Indexed = true; }
        return m;
    }

    // inherited [Name[(args)]]: the parent class's routine of the method on Self; alone, the method being
    // read with its own parameters. Null when the parent has none (TObject's Create and Destroy).
    TExprPtr InheritedCall(const TToken& t)
    {
        // Starts from the method being read, so a bare inherited calls the parent's method of the
        // same name.
        QString member = MethodName;
        const bool named = Peek().Kind == Tok::Ident;
        if (named) member = Next().Text;
        TExprList args;
        // Self goes in front of the script's arguments because methods are routines whose first
        // parameter is the object.
        args.push_back(SymNode(*FindSym(QStringLiteral("Self")), t));
        if (Accept(Tok::LParen)) {
            for (TExprPtr& a : ParseArgs(Tok::RParen)) args.push_back(std::move(a));
        } else if (!named && Routine) {
            // Starts at 1 to leave out Self, which is already in the list. The parameters are
            // passed with their present values, not those they had at the start of the call.
            for (size_t i = 1; i < Routine->Params.size(); ++i) {
                const TSym* p = FindSym(Routine->Params[i].Name);
                if (p) args.push_back(SymNode(*p, t));
            }
        }
        const basic::TBasicClass* parent = MethodClass->Parent.get();
        const QString key = member.toLower();
        QString routine;
        if (parent) {
            // Constructors are tried before methods since they live in a separate table. The
            // parent's copied tables make this reach a method declared several levels up.
            if (const auto c = parent->Constructors.constFind(key); c != parent->Constructors.cend()) routine = c->Routine;
            else if (const auto m = parent->Methods.constFind(key); m != parent->Methods.cend()) {
                routine = m->Routine;
                if (routine.isEmpty()) Error(QStringLiteral("Abstract method '%1' called").arg(member), t);
            }
        }
        // Reached when no script class above has the method. Destroy and Free are left out and end
        // as a call that does nothing.
        if (routine.isEmpty() && !MethodClass->HostClass.isEmpty() && !Is(member, "Destroy") && !Is(member, "Free")) {
            // The class of the program at the root: its constructor makes the program's object, its other
            // members are called on that object past the script's own.
            const TatScriptClass* host = S.FindClass(MethodClass->HostClass);
            const TatRoutine* m = host ? host->FindMethod(member) : nullptr;
            const bool ctor = m && m->IsClassMethod;
            // A class method of the program's class is taken as the constructor that makes the
            // object; any other member goes to the helper that calls it on the existing object.
            if (ctor || HostHas(*MethodClass, member)) {
                auto call = std::unique_ptr<TCallNative>(At(new TCallNative, t));
                call->Routine = S.Globals().FindRoutine(ctor ? basic::HostCreateHelper : basic::HostCallHelper);
                // The helper is called with Self first, then the member's name as a text, then the
                // script's arguments in their order.
                call->Args.push_back(std::move(args.front()));
                call->Args.push_back(TExprPtr(At(new TConst(TScriptValue(member)), t)));
                for (size_t i = 1; i < args.size(); ++i) call->Args.push_back(std::move(args[i]));
                return call;
            }
        }
        // Create, Destroy and Free may be missing above and give null, which a statement turns
        // into an empty block. Any other name is an error.
        if (routine.isEmpty()) {
            const bool known = Is(member, "Create") || Is(member, "Destroy") || Is(member, "Free");
            if (!known) Error(QStringLiteral("Method '%1' not found in base class").arg(member), t);
            return nullptr;
        }
        auto call = std::unique_ptr<TCallScript>(At(new TCallScript, t));
        call->Name = routine;
        call->Args = std::move(args);
        // The parent's body may stand further down in the source, so the call is bound by its
        // internal name at the end.
        Fixups.push_back(TFixup{call.get(), routine, t.Line, t.Col});
        return call;
    }

    // TFoo.Create(...) of a script class, TFoo(x) as a typecast (unchecked, as for other classes).
    TExprPtr ScriptClassName(const basic::TBasicClass& cls, const TToken& t)
    {
        // Decides what the name of a script class means by the token after it: a parenthesis is a
        // typecast, a dot reaches a class variable, class method or constructor, and otherwise it
        // is allowed only as an argument of InheritsFrom.
        if (Accept(Tok::LParen)) {
            TExprPtr e = ParseExpr();
            Expect(Tok::RParen);
            return e;
        }
        if (Peek().Kind == Tok::Dot && Peek(1).Kind == Tok::Ident) {
            const QString key = Peek(1).Text.toLower();
            // Looked at before the constructors; the access becomes that of an ordinary global
            // variable through its hidden name.
            if (const auto v = cls.ClassVars.constFind(key); v != cls.ClassVars.cend()) {
                Next();
                const TToken vt = Next();
                return SymNode(GlobalSyms[TNameKey{*v}], vt);
            }
            if (cls.ClassMethods.contains(key)) {
                Next();
                const TToken mt = Next();
                // Called on the class itself there is no object, so nil is passed as Self to keep
                // the parameter positions the same as in other methods.
                return ClassMethodCall(cls, key, TExprPtr(At(new TConst(TScriptValue(static_cast<TPersistent*>(nullptr))), mt)), mt);
            }
            // Create is accepted even if the class declares no constructor, so that TFoo.Create
            // works for a class that has only fields.
            if (cls.Constructors.contains(key) || key == QLatin1String("create")) {
                Next();
                const TToken& ct = Next();
                TExprPtr e = RegistryName(basic::ConstructorRoutineOf(cls.Name, key), ct, nullptr);
                if (!e) Error(QStringLiteral("Undeclared identifier: '%1'").arg(ct.Text), ct);
                return e;
            }
            Error(QStringLiteral("'%1' is no constructor of '%2'").arg(Peek(1).Text, cls.Name), Peek(1));
        }
        // The argument of InheritsFrom(TFoo): a script class stands for its name there.
        const bool inheritsFromArg = I >= 3 && T[I - 2].Kind == Tok::LParen && T[I - 3].Kind == Tok::Ident && Is(T[I - 3].Text, "InheritsFrom");
        // The class name was consumed already, so it stands at I - 1, the parenthesis at I - 2 and
        // the word InheritsFrom at I - 3; the I >= 3 test guards the look back.
        if (inheritsFromArg && Peek().Kind == Tok::RParen) return TExprPtr(At(new TConst(TScriptValue(cls.Name)), t));
        Error(QStringLiteral("A script class is used through its constructors: '%1'").arg(cls.Name), t);
    }

    // A class method of cls called with self (nil on the class itself), its arguments read here.
    TExprPtr ClassMethodCall(const basic::TBasicClass& cls, const QString& key, TExprPtr self, const TToken& t)
    {
        // Expects key in lower case and present among the methods; callers make sure of it by
        // asking ClassMethods first.
        const basic::TBasicMember& m = cls.Methods[key];
        if (m.Routine.isEmpty()) Error(QStringLiteral("Abstract method '%1' called").arg(m.Name), t);
        auto call = std::unique_ptr<TCallScript>(At(new TCallScript, t));
        call->Name = m.Routine;
        call->Args.push_back(std::move(self));
        if (Accept(Tok::LParen))
            for (TExprPtr& a : ParseArgs(Tok::RParen)) call->Args.push_back(std::move(a));
        // Bound at the end even if the body has been read already, because the node is given its
        // routine in one place, BindFixups.
        Fixups.push_back(TFixup{call.get(), m.Routine, t.Line, t.Col});
        return call;
    }

    // x is TFoo, x as TFoo of a script class: through the run time's test of the object's class.
    TExprPtr ScriptClassTest(TExprPtr left, bool as, const TToken& t)
    {
        // Consumes the class name, so it may be called only after ScriptClassFollows said yes; the
        // lookup below would otherwise have no class to take the name from.
        const TToken& ct = Next();
        auto call = std::unique_ptr<TCallNative>(At(new TCallNative, t));
        call->Routine = S.Globals().FindRoutine(as ? basic::AsHelper : basic::IsHelper);
        call->Args.push_back(std::move(left));
        call->Args.push_back(TExprPtr(At(new TConst(TScriptValue(ScriptClasses.value(TNameKey{ct.Text})->Name)), ct)));
        return call;
    }

    bool ScriptClassFollows() const
    {
        // A following dot excludes it, since TFoo.Something is an expression that the ordinary
        // path has to read.
        return Peek().Kind == Tok::Ident && ScriptClasses.contains(TNameKey{Peek().Text}) && Peek(1).Kind != Tok::Dot;
    }

    // Reads the heading of a procedural type but keeps only the fact that it is one. Calls through
    // such a variable are checked against the real routine at run time.
    TTypeDecl ParseProceduralType()
    {
        const bool isFunction = Next().Kind == Tok::Function;
        if (Accept(Tok::LParen)) {
            // Skips the parameter list by counting parentheses. Next stays on the End token, so an
            // unclosed list ends in the error and not in an endless loop.
            for (int depth = 1; depth > 0;) {
                const Tok k = Next().Kind;
                if (k == Tok::End) Unexpected(QStringLiteral("')'"));
                depth += k == Tok::LParen ? 1 : k == Tok::RParen ? -1 : 0;
            }
        }
        if (isFunction) {
            Expect(Tok::Colon);
            ParseType();
        }
        if (Accept(Tok::Of)) {
            const TToken& o = Peek();
            if (!Is(ExpectIdent(), "object")) Error(QStringLiteral("'object' expected"), o);
        }
        TTypeDecl decl;
        decl.Procedural = true;
        return decl;
    }

    // Searches from the inside out: the routine being read, the routines around it from the
    // nearest, then the program. The pointer goes into a hash, so it should be used before another
    // type is declared.
    const TTypeDecl* FindTypeName(const QString& name) const
    {
        if (Routine) {
            auto it = LocalTypes.constFind(TNameKey{name});
            if (it != LocalTypes.cend()) return &*it;
        }
        for (auto o = Outer.rbegin(); o != Outer.rend(); ++o) {
            auto it = o->Types.constFind(TNameKey{name});
            if (it != o->Types.cend()) return &*it;
        }
        auto it = GlobalTypes.constFind(TNameKey{name});
        return it != GlobalTypes.cend() ? &*it : nullptr;
    }

    // Each name is first sought among the libraries the scripter has, then added as one, and only
    // then read as a script file.
    void ParseUses()
    {
        Next();
        do {
            const TToken& t = Peek();
            const QString name = ExpectIdent();
            if (!S.HasLibrary(name) && !S.AddLibrary(name)) UseScriptFile(name, t);
        } while (Accept(Tok::Comma));
        Expect(Tok::Semi);
    }

    // Reads the declarations of a script library into this program.
    void UseScriptFile(const QString& name, const TToken& at)
    {
        if (UsedFiles.contains(name.toLower())) return;
        // Without the UseScriptFiles option no file is looked for, and the name is reported as not
        // found.
        const std::optional<QString> source = S.LibOptions.UseScriptFiles ? S.ReadLibraryFile(name) : std::nullopt;
        if (!source) Error(QStringLiteral("Library or script file not found: '%1'").arg(name), at);
        // Marked before the file is read. Two libraries that use each other would otherwise read
        // one another without end.
        UsedFiles.insert(name.toLower());
        P.UsesFiles = true;
        // The file is read by the same parser with its tokens in place of the script's. Moving a
        // vector keeps its elements where they are, so token references held by the callers are
        // still good after the tokens are moved back.
        std::vector<TToken> saved = std::move(T);
        const size_t savedI = I;
        const QString savedFile = File;
        T = Tokenize(*source);
        I = 0;
        File = name + QStringLiteral(".psc");
        while (Peek().Kind != Tok::End) {
            if (Accept(Tok::Semi)) continue;
            if (ParseDeclaration()) continue;
            // A library may end with an empty begin end. block; real statements are refused, as
            // only declarations are taken over.
            if (Peek().Kind == Tok::Begin && Peek(1).Kind == Tok::End_) { Next(); Next(); Accept(Tok::Dot); continue; }
            Unexpected(QStringLiteral("Declaration"));
        }
        // Restored on success only. After an error the library's tokens and name must stay, since
        // the message is positioned in them.
        T = std::move(saved);
        I = savedI;
        File = savedFile;
    }

    // The ordinal a bound of an array or set type stands for (numbers, characters, Booleans).
    static bool OrdinalBound(const TScriptValue& v, int64_t& out)
    {
        // A text counts as an ordinal if it is a single character, so 'a' gives 97. Longer and
        // empty texts go on to the next test.
        if (v.IsStr() && v.RawString().size() == 1) { out = v.RawString()[0].unicode(); return true; }
        if (!v.IsOrdinal()) return false;
        out = v.VarType() == varBoolean ? (v.RawInt() ? 1 : 0) : v.ToInt64();
        return true;
    }

    // lo..hi of constants, or the name of an ordinal type (Byte, Char, Boolean); kind tells whether the
    // bounds were numbers, characters or Booleans.
    void ParseRange(int64_t& lo, int64_t& hi, TSlotType& kind)
    {
        // Delivers the bounds as ordinals and in kind what they were written as, so that Low and
        // High can give back a character or Boolean.
        const TToken& at = Peek();
        TSlotType named;
        TScriptValue low, high;
        // A declared enumeration or range type.
        const TTypeDecl* declared = at.Kind == Tok::Ident && Peek(1).Kind != Tok::DotDot ? FindTypeName(at.Text) : nullptr;
        // With type TColor = (Red, Green, Blue) the bounds are 0 and 2. A declared type without a
        // range fails the test and is read as an expression instead.
        if (declared && declared->Elements.Hi >= declared->Elements.Lo) {
            Next();
            lo = declared->Elements.Lo;
            hi = declared->Elements.Hi;
            kind = TSlotType::Integer;
            return;
        }
        // A constant or variable of the script that is called like a simple type hides the type
        // here, hence the FindSym test.
        if (at.Kind == Tok::Ident && Peek(1).Kind != Tok::DotDot && !FindSym(at.Text) && SlotTypeByName(at.Text, named)
            && TypeBounds(named, false, low) && TypeBounds(named, true, high)) {
            Next();
        } else {
            low = ConstValue(ParseExpr());
            // Passing the separator makes ConstValue consume the two dots before it reads the
            // upper bound.
            high = ConstValue(nullptr, Tok::DotDot);
        }
        if (!OrdinalBound(low, lo) || !OrdinalBound(high, hi)) Error(QStringLiteral("Ordinal type expected"), at);
        kind = low.IsStr() ? TSlotType::Char : low.VarType() == varBoolean ? TSlotType::Boolean : TSlotType::Integer;
        // Equal bounds are allowed and mean one element, so a length is at least 1 from here on.
        if (hi < lo) Error(QStringLiteral("High range limit < low range limit"), at);
    }

    // Reads any type. Array and enumeration forms start with tokens of their own, set and record
    // are identifiers checked in context, and the rest is a name.
    TTypeDecl ParseType()
    {
        TTypeDecl d;
        if (Accept(Tok::Array)) {
            d.Type = TSlotType::Array;
            struct TBounds {
                int64_t Lo, Hi;
                TSlotType Kind;
            };
            std::vector<TBounds> bounds;   // static levels, outermost first
            if (Accept(Tok::LBrack)) {
                do {
                    TBounds b;
                    ParseRange(b.Lo, b.Hi, b.Kind);
                    bounds.push_back(b);
                } while (Accept(Tok::Comma));
                Expect(Tok::RBrack);
            }
            const TToken& at = Peek();
            Expect(Tok::Of);
            // array of const: an open array of values of any type, each seen as a TVarRec record.
            const bool varRecs = bounds.empty() && Accept(Tok::Const);
            // The element type is read before any level is built, because the levels are made from
            // the inside out.
            const TTypeDecl elem = varRecs ? TTypeDecl{} : ParseType();
            TArrayShape shape = elem.Shape;
            int64_t elements = shape ? StaticElements(*shape) : 1;
            // Wraps the shape made so far into one more array level. It changes shape and elements
            // on each call, so the calls have to run from the innermost level to the outermost.
            auto level = [&](bool isStatic, int64_t lo, int64_t hi, TSlotType kind) {
                auto l = std::make_shared<TArrayType>();
                l->Static = isStatic;
                l->IndexType = kind;
                l->Shared = !isStatic;
                l->Lo = isStatic ? lo : 0;
                // The first level above a plain element type records that type; the levels above
                // it hold arrays.
                l->ElemType = shape ? TSlotType::Array : elem.Type;
                l->VarRecs = varRecs;
                l->Elem = shape;
                if (isStatic) {
                    // hi - lo in unsigned arithmetic: bounds far apart must not overflow.
                    const uint64_t span = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo);
                    // Each level is checked alone before it is multiplied in. Both factors are
                    // then below 2 to the power of 26 or so, and the 64-bit product cannot
                    // overflow.
                    if (span >= static_cast<uint64_t>(MaxScriptArray)) Error(QStringLiteral("Array bounds out of range"), at);
                    elements *= static_cast<int64_t>(span) + 1;
                    if (elements > MaxScriptArray) Error(QStringLiteral("Array bounds out of range"), at);
                    l->Length = static_cast<int>(span + 1);
                }
                shape = std::move(l);
            };
            if (bounds.empty()) level(false, 0, 0, TSlotType::Integer);
            // array[1..3, 0..4] of Integer builds the level of length 5 first and the one of
            // length 3 around it, and elements ends at 15.
            for (size_t i = bounds.size(); i-- > 0;) level(true, bounds[i].Lo, bounds[i].Hi, bounds[i].Kind);
            d.Shape = std::move(shape);
            return d;
        }
        if (Accept(Tok::LParen)) {
            // An enumeration: its names are constants 0, 1, 2 ...
            int ordinal = 0;
            do {
                const TToken t = Peek();
                const QString name = ExpectIdent();
                CheckNew(name, t);
                (Routine ? LocalSyms : GlobalSyms).insert(TNameKey{name}, TSym{TSym::Const, 0, TSlotType::Integer, TScriptValue(ordinal++), {}, {}});
            } while (Accept(Tok::Comma));
            Expect(Tok::RParen);
            d.Type = TSlotType::Integer;
            // ordinal has been counted past the last name, so three names give the range 0..2.
            d.Elements = {0, ordinal - 1};
            return d;
        }
        // set is an identifier for the lexer and is a type only with of behind it.
        if (Peek().Kind == Tok::Ident && Is(Peek().Text, "set") && Peek(1).Kind == Tok::Of) {
            Next();
            Next();
            const TToken& at = Peek();
            TSlotType named;
            if (Peek().Kind == Tok::LParen) {
                // An enumeration written in place is read like a declared one: its names become
                // constants of the scope, and the set keeps just its range.
                d.Elements = ParseType().Elements;
            } else if (at.Kind == Tok::Ident && SlotTypeByName(at.Text, named) && named == TSlotType::Char) {
                Next();   // the characters: sets hold any of them here
            } else {
                int64_t lo, hi;
                TSlotType kind;
                ParseRange(lo, hi, kind);
                // Sets of numbers and Booleans stay within 0..255, sets of characters within the
                // 16-bit character range.
                if (lo < 0 || hi > (kind == TSlotType::Char ? 0xFFFF : 255))
                    Error(QStringLiteral("Illegal type declaration of set elements"), at);
                d.Elements = {lo, hi};
            }
            d.Type = TSlotType::Set;
            return d;
        }
        if (Peek().Kind == Tok::Ident && (Is(Peek().Text, "record") || (Is(Peek().Text, "packed") && Is(Peek(1).Text, "record"))))
            return ParseRecordType();
        const TToken& t = Peek();
        QString name = ExpectIdent();
        while (Accept(Tok::Dot)) name = ExpectIdent();   // Unit.TypeName
        // The order gives declared types priority over the simple names, so a script may define
        // its own type called Real; class names come last.
        if (const TTypeDecl* declared = FindTypeName(name)) return *declared;
        if (SlotTypeByName(name, d.Type)) return d;
        // Every class is the same kind of slot. Which class an object has is not checked at an
        // assignment.
        if (ClassNames.contains(name.toLower()) || S.FindClass(name)) { d.Type = TSlotType::Object; return d; }
        Error(QStringLiteral("Undeclared identifier: '%1'").arg(name), t);
    }

    // record Field, Field: Type; ... end: a static level of one element per field.
    TTypeDecl ParseRecordType()
    {
        // A record is handled as a static array with one element per field, so reading, copying
        // and passing it need no second mechanism. The field's position is its index.
        if (Is(Next().Text, "packed")) Next();
        auto shape = std::make_shared<TArrayType>();
        shape->Static = true;
        while (!Accept(Tok::End_)) {
            std::vector<std::pair<QString, TToken>> names;
            do {
                const TToken t = Peek();
                names.emplace_back(ExpectIdent(), t);
            } while (Accept(Tok::Comma));
            Expect(Tok::Colon);
            const TTypeDecl type = ParseType();
            // The semicolon may be left out before end, as Pascal allows.
            if (Peek().Kind != Tok::End_) Expect(Tok::Semi);
            // Fields are added one by one and compared with those already there, so a duplicate
            // within a single line, as in X, x: Integer, is found too.
            for (const auto& [name, t] : names) {
                for (const TArrayType::TField& f : shape->Fields)
                    if (f.Name.compare(name, Qt::CaseInsensitive) == 0) Error(QStringLiteral("Duplicate field: '%1'").arg(name), t);
                shape->Fields.push_back(TArrayType::TField{name, type.Type, type.Shape});
            }
        }
        shape->Length = static_cast<int>(shape->Fields.size());
        TTypeDecl d;
        d.Type = TSlotType::Array;
        d.Shape = std::move(shape);
        return d;
    }

    // The pointer goes into the record's own list; FieldOf subtracts the start of that list from
    // it to get the index.
    static const TArrayType::TField* FindField(const TArrayType& record, const QString& name)
    {
        const auto& fields = record.Fields;
        const auto f = std::find_if(fields.begin(), fields.end(),
                                    [&](const TArrayType::TField& f) { return f.Name.compare(name, Qt::CaseInsensitive) == 0; });
        return f == fields.end() ? nullptr : &*f;
    }

    // r.Field of a record: its element, as r[i] reads it.
    TExprPtr RecordField(TExprPtr record, const TToken& at) { return FieldOf(std::move(record), ExpectIdent(), at); }

    // Requires a record with a shape that has fields; callers test that before. The access becomes
    // an index node with a constant index.
    TExprPtr FieldOf(TExprPtr record, const QString& name, const TToken& at)
    {
        const TArrayType::TField* f = FindField(*record->Shape, name);
        if (!f) Error(QStringLiteral("Undeclared identifier: '%1'").arg(name), at);
        // For record X, Y, Z: Integer end the field Z is element 2.
        const int index = static_cast<int>(f - record->Shape->Fields.data());
        auto x = std::unique_ptr<TIndex>(At(new TIndex, at));
        x->Base = std::move(record);
        x->SlotBase = IsSlot(*x->Base);
        x->Indexes.push_back(TExprPtr(At(new TConst(TScriptValue(index)), at)));
        // One level with lower bound 0: the constant is already the position in the array. The
        // field's own shape is set below so that r.Items[3] or r.Inner.X can go on from here.
        x->Levels.push_back(TIndexLevel{0, true, false});
        x->Shape = f->Shape;
        return x;
    }

    // The elements a static array type holds in all its static levels.
    static int64_t StaticElements(const TArrayType& shape)
    {
        if (!shape.Static) return 1;
        // Multiplies the lengths through nested static levels: 3 rows of 5 give 15. A dynamic
        // level stops it and counts as one element.
        return shape.Length * (shape.Elem ? StaticElements(*shape.Elem) : 1);
    }

    // A parameter's array type: open arrays are values (a write copies), on every level.
    static TArrayShape ParamShape(const TArrayShape& shape)
    {
        // Makes a copy of each level with sharing switched off. The declared type must stay
        // unchanged, because other variables use the same shape object.
        if (!shape) return nullptr;
        auto l = std::make_shared<TArrayType>(*shape);
        l->Shared = false;
        l->Elem = ParamShape(shape->Elem);
        return l;
    }

    // The value of a constant expression; `before` is consumed first when given (for lo..hi).
    TScriptValue ConstValue(TExprPtr e, Tok before = Tok::End)
    {
        // In this form the caller passes null for e, and the expression is read here after the
        // separator.
        if (before != Tok::End) {
            // e was the low bound; read the high bound after the separator.
            Expect(before);
            e = ParseExpr();
        }
        if (!e->IsConstant()) Error(QStringLiteral("Constant expression expected"), Peek());
        // Constant expressions use no variables of the script, so an empty stack and a cancel flag
        // that stays false are enough to evaluate them while compiling.
        TSlotStack stack;
        std::atomic<bool> cancel{false};
        TRunContext c{S, P, stack, cancel};
        // An error raised by the evaluation, such as a division by zero in a constant, passes up
        // to CompileFrom, which gives it the current position.
        return e->Eval(c);
    }

    // In a section, a name followed by one of these starts another declaration; anything else (":=",
    // "(", ".") is the first bare statement of the main block.
    // "Name;" is a declaration unless Name is a routine or object already known (then it is a call).
    bool DeclarationFollows(std::initializer_list<Tok> after) const
    {
        if (Peek().Kind != Tok::Ident) return false;
        // Lets "var x: Integer; Beep;" work: Beep is known as a routine, so it ends the section
        // and is read as a call.
        if (Peek(1).Kind == Tok::Semi && KnownOutside(Peek().Text)) return false;
        return std::any_of(after.begin(), after.end(), [&](Tok k) { return Peek(1).Kind == k; });
    }

    void ParseVarSection()
    {
        // An example of where it stops: in "var a: Integer; b := 1" the name b is followed by :=
        // and is left for the main block.
        while (DeclarationFollows({Tok::Comma, Tok::Colon, Tok::Semi})) {
            std::vector<std::pair<QString, TToken>> names;
            do {
                const TToken t = Peek();
                names.emplace_back(ExpectIdent(), t);
            } while (Accept(Tok::Comma));
            TTypeDecl type;
            if (Accept(Tok::Colon)) type = ParseType();
            // Without a type the slot is a Variant. Slot is a placeholder until DeclareVariable
            // allots the real one for each name.
            TSlotInit init{0, type.Type, type.Shape, false, TScriptValue()};
            if (Accept(Tok::Eq)) {
                init.HasValue = true;
                // Converted once while compiling, so a value that does not suit the type is a
                // compile error and the run just copies the result.
                init.Value = ConvertTo(type.Type, ConstValue(ParseExpr()));
            }
            Expect(Tok::Semi);
            for (const auto& [name, t] : names) DeclareVariable(name, t, type, init);
        }
    }

    // Takes init by value since it writes the slot into it; the caller uses the same init again
    // for the next name of the list.
    void DeclareVariable(const QString& name, const TToken& t, const TTypeDecl& type, TSlotInit init)
    {
        CheckNew(name, t);
        if (Routine) {
            // The frame slot and the entry in LocalInits go together: each call of the routine
            // sets the variable anew from that list.
            init.Slot = Routine->FrameSize++;
            LocalSyms.insert(TNameKey{name}, TSym{TSym::Local, init.Slot, type.Type, {}, type.Shape, type.Elements, type.Procedural});
            Routine->LocalInits.push_back(init);
        } else {
            init.Slot = NewGlobal(name, type.Type, type.Shape, type.Elements);
            // NewGlobal has entered the symbol but knows nothing of procedural types, so the flag
            // is added afterwards.
            GlobalSyms[TNameKey{name}].Procedural = type.Procedural;
            P.GlobalInits.push_back(init);
        }
    }

    // The elements of a typed array constant, "(a, b, c)" on each level; a static level takes exactly as
    // many as it holds.
    TScriptValue ArrayConstant(const TArrayType& level)
    {
        // Recurses along the array levels, one pair of parentheses for each: array[0..1, 0..1] of
        // Integer = ((1, 2), (3, 4)).
        const TToken& at = Peek();
        Expect(Tok::LParen);
        std::vector<TScriptValue> items;
        do {
            // Inner levels are read as array constants of their own; on the last level each value
            // is converted to the element type.
            items.push_back(level.Elem ? ArrayConstant(*level.Elem) : ConvertTo(level.ElemType, ConstValue(ParseExpr())));
            if (items.size() > static_cast<size_t>(MaxScriptArray)) Error(QStringLiteral("Array bounds out of range"), at);
        } while (Accept(Tok::Comma));
        Expect(Tok::RParen);
        // A dynamic level takes its length from the list, so the comparison applies to static ones
        // alone.
        if (level.Static && items.size() != static_cast<size_t>(level.Length))
            Error(QStringLiteral("Number of elements differs from declaration"), at);
        return TScriptValue::Array(std::move(items));
    }

    void ParseConstSection()
    {
        while (DeclarationFollows({Tok::Eq, Tok::Colon})) {
            const TToken t = Peek();
            const QString name = ExpectIdent();
            TTypeDecl decl;
            if (Accept(Tok::Colon)) decl = ParseType();
            const TSlotType type = decl.Type;
            Expect(Tok::Eq);
            // Arrays cannot be folded into the places where they are used the way simple constants
            // are, so they get a slot and can even be assigned to.
            if (decl.Shape) {
                // A typed array constant: a variable of its type that starts with the elements given.
                const TScriptValue elements = ArrayConstant(*decl.Shape);
                Expect(Tok::Semi);
                DeclareVariable(name, t, decl, TSlotInit{0, decl.Type, decl.Shape, true, elements});
                continue;
            }
            // Without a declared type the slot type is Variant and ConvertTo leaves the value as
            // it is, so a constant keeps the type of its expression.
            const TScriptValue value = ConvertTo(type, ConstValue(ParseExpr()));
            Expect(Tok::Semi);
            CheckNew(name, t);
            (Routine ? LocalSyms : GlobalSyms).insert(TNameKey{name}, TSym{TSym::Const, 0, type, value, {}, {}});
        }
    }

    // The routine being read decides it: inside one, the new routine is nested and the current
    // tables have to be set aside first.
    void ParseRoutine()
    {
        if (Routine) ParseNestedRoutine();
        else ReadRoutine(P.RoutineByName);
    }

    // A routine declared inside the one being read: that one's variables, types and routines stay
    // visible to it, and it is known only inside that one.
    void ParseNestedRoutine()
    {
        const TNestGuard guard(*this);
        // The exchanges leave empty tables for the inner routine. It still sees the outer names
        // because FindSym, FindTypeName and FindRoutine also walk through Outer.
        Outer.push_back(TRoutineScope{Routine, std::exchange(LocalSyms, {}), std::exchange(LocalTypes, {}),
                                      std::exchange(LocalRoutines, {})});
        // The new routine is entered in the table of the one around it, not in the program's, so
        // nothing outside can call it.
        ReadRoutine(Outer.back().Routines);
        // Fetched again after reading: routines nested deeper push onto Outer, and growth of the
        // vector may have moved the entry.
        TRoutineScope& around = Outer.back();
        Routine = around.Routine;
        LocalSyms = std::move(around.Syms);
        LocalTypes = std::move(around.Types);
        LocalRoutines = std::move(around.Routines);
        Outer.pop_back();
    }

    // Reads a routine into Scope, the routines of the level it is declared at.
    void ReadRoutine(QHash<TNameKey, TScriptRoutine*>& Scope)
    {
        // Reads heading, local declarations and body. Scope may refer to an element of Outer, so
        // it is used before the body only; nested routines read later can make that vector move.
        const bool isFunction = Next().Kind == Tok::Function;
        const TToken& at = Peek();
        QString name = ExpectIdent();
        // TFoo.Name: a method the class declared, read as the routine "$TFoo$Name" with Self first.
        std::shared_ptr<const basic::TBasicClass> methodOf;
        // Only at the top level can a routine be a method. Nested ones keep the class of the
        // method around them, so they can use its members as well.
        if (Outer.empty()) {
            MethodClass = nullptr;
            InClassMethod = false;
            if (ClassPrefix && Peek().Kind != Tok::Dot) Error(QStringLiteral("A class method is declared as Class.Name"), at);
            if (Peek().Kind == Tok::Dot) {
                methodOf = ScriptClasses.value(TNameKey{name});
                if (!methodOf) Error(QStringLiteral("Undeclared identifier: '%1'").arg(name), at);
                Next();
                const TToken& mt = Peek();
                const QString member = ExpectIdent();
                const QString routine = QStringLiteral("$%1$%2").arg(methodOf->Name, member);
                const QString key = member.toLower();
                // Members copied from the parent carry the parent's routine name, so a body
                // written as TChild.Name for a method that TChild only inherits is refused.
                const auto own = [&](const QHash<QString, basic::TBasicMember>& members) {
                    const auto m = members.constFind(key);
                    return m != members.cend() && m->Routine == routine;
                };
                if (!own(methodOf->Methods) && !own(methodOf->Constructors))
                    Error(QStringLiteral("Method '%1' not declared in class '%2'").arg(member, methodOf->Name), mt);
                // Taking the flag and clearing it happen in one step, so it cannot leak into the
                // next routine. Heading and declaration must agree on being a class method.
                if (methodOf->ClassMethods.contains(key) != std::exchange(ClassPrefix, false))
                    Error(QStringLiteral("'%1' is declared %2 class method").arg(member, methodOf->ClassMethods.contains(key) ? QStringLiteral("as a") : QStringLiteral("as no")), mt);
                InClassMethod = methodOf->ClassMethods.contains(key);
                // From here on the method is handled as an ordinary routine with the internal
                // name, apart from the extra parameter Self.
                name = routine;
                MethodName = member;
            }
        }
        TScriptRoutine* declared = Scope.value(TNameKey{name});
        LocalSyms.clear();
        LocalTypes.clear();
        LocalRoutines.clear();
        if (declared && declared->Forward && declared->IsFunction == isFunction) {
            // The body of a routine declared `forward`: its parameters again, or none to keep them.
            Routine = declared;
            // Cleared now, so that BindFixups reports the routines that are still forward and no
            // others.
            Routine->Forward = false;
            Routine->Line = at.Line;
            Routine->Col = at.Col;
            // A repeated parameter list replaces the first one in full; slots and counts go back
            // to zero so that numbering starts again.
            if (Peek().Kind == Tok::LParen) {
                Routine->Params.clear();
                Routine->ParamSlots.clear();
                Routine->TempSlots.clear();
                Routine->RefCount = 0;
                Routine->FrameSize = 0;
            } else {
                // With the list left out, the symbols are made again from the stored parameters,
                // because LocalSyms was emptied after the forward heading.
                for (size_t i = 0; i < Routine->Params.size(); ++i) {
                    const TParamDecl& p = Routine->Params[i];
                    LocalSyms.insert(TNameKey{p.Name}, p.ByRef ? TSym{TSym::RefParam, Routine->ParamSlots[i], p.Type, {}, p.Shape, p.Elements}
                                                               : TSym{TSym::Local, Routine->ParamSlots[i], p.Type, {}, p.Shape, p.Elements});
                }
                // Holds because each parameter takes one frame slot, even one passed by reference.
                // It also drops the slot of Result, which is allotted again below.
                Routine->FrameSize = static_cast<int>(Routine->Params.size());
            }
            // The forward heading has already put Result into these lists; without the reset it
            // would be there twice.
            Routine->LocalInits.clear();
            Routine->ZeroSlots.clear();
            Routine->ResultSlot = -1;
        } else {
            const TNameKey key{name};
            // Compares with the scope outside the routine. CheckNew would not do, as the current
            // tables are those of the new routine and are empty.
            const bool taken = Outer.empty() ? GlobalSyms.contains(key) || P.RoutineByName.contains(key)
                                             : Outer.back().Syms.contains(key) || Outer.back().Routines.contains(key);
            if (taken) Error(QStringLiteral("Identifier redeclared: '%1'").arg(name), at);
            auto r = std::make_unique<TScriptRoutine>();
            r->Name = name;
            r->IsFunction = isFunction;
            r->Level = static_cast<int>(Outer.size()) + 1;
            r->Line = at.Line;
            r->Col = at.Col;
            Routine = r.get();
            // Entered before the body is read, so that the routine can call itself.
            Scope.insert(key, r.get());
            P.Routines.push_back(std::move(r));
        }
        // Self is added ahead of the written parameters and takes the first slot, which is the
        // order the calls use when they pass the object first.
        if (methodOf) {
            MethodClass = methodOf;
            TParamDecl self;
            self.Name = QStringLiteral("Self");
            const int slot = Routine->FrameSize++;
            Routine->ParamSlots.push_back(slot);
            LocalSyms.insert(TNameKey{self.Name}, TSym{TSym::Local, slot, TSlotType::Variant, {}, {}, {}});
            Routine->TempSlots.push_back(slot);
            Routine->Params.push_back(std::move(self));
        }
        if (Accept(Tok::LParen)) {
            if (!Accept(Tok::RParen)) {
                do ParseParamGroup();
                while (Accept(Tok::Semi));
                Expect(Tok::RParen);
            }
        }
        // The result type may be left out, and the result then keeps the type the routine had.
        if (isFunction && Accept(Tok::Colon)) {
            const TTypeDecl type = ParseType();
            Routine->ResultType = type.Type;
            Routine->ResultShape = type.Shape;
        }
        if (isFunction) {
            // Comes after the parameters: they must fill the slots from 0 upwards without a gap.
            Routine->ResultSlot = Routine->FrameSize++;
            LocalSyms.insert(TNameKey{QStringLiteral("Result")},
                             TSym{TSym::Local, Routine->ResultSlot, Routine->ResultType, {}, Routine->ResultShape, {}});
            Routine->LocalInits.push_back(TSlotInit{Routine->ResultSlot, Routine->ResultType, Routine->ResultShape, false, TScriptValue()});
        }
        Expect(Tok::Semi);
        if (Peek().Kind == Tok::Ident && Is(Peek().Text, "forward") && Peek(1).Kind == Tok::Semi) {
            Next();
            // Both the word and its semicolon are consumed, and the tables are emptied; the
            // routine itself stays known through Scope.
            Next();
            Routine->Forward = true;
            Routine = nullptr;
            LocalSyms.clear();
            LocalTypes.clear();
            LocalRoutines.clear();
            return;
        }
        // Local sections and nested routines may alternate. Each nested routine puts Routine and
        // the tables back before the loop goes on.
        for (;;) {
            const Tok k = Peek().Kind;
            if (k == Tok::Procedure || k == Tok::Function) ParseRoutine();
            else if (k == Tok::Var || k == Tok::Const || TypeSectionFollows()) {
                Next();
                if (k == Tok::Var) ParseVarSection();
                else if (k == Tok::Const) ParseConstSection();
                else ParseTypeSection();
            } else break;
        }
        if (Peek().Kind != Tok::Begin) Unexpected(QStringLiteral("'begin'"));
        std::unique_ptr<TCompound> body = ParseCompound();
        if (body->Body.size() == 1) Routine->Body = std::move(body->Body.front());   // one statement runs directly
        else Routine->Body = std::move(body);
        // Has to follow the unwrapping above: it looks at the body itself and would see nothing
        // but a block otherwise.
        NoteResultBody(*Routine);
        // Integer variables that start at 0 go apart: a call sets them without looking at the rest.
        auto& inits = Routine->LocalInits;
        // Taken are Integer variables without a start value of their own, an Integer Result among
        // them. Other types need their own kind of start value and stay in LocalInits.
        const auto zero = [](const TSlotInit& i) { return i.Type == TSlotType::Integer && !i.HasValue; };
        for (const TSlotInit& i : inits)
            if (zero(i)) Routine->ZeroSlots.push_back(i.Slot);
        // The slots were copied to ZeroSlots first, so no variable is lost and none is set twice.
        inits.erase(std::remove_if(inits.begin(), inits.end(), zero), inits.end());
        Expect(Tok::Semi);
        // A null Routine is what makes the code after this count as main block. For a nested
        // routine ParseNestedRoutine puts the outer one back.
        Routine = nullptr;
        LocalSyms.clear();
        LocalTypes.clear();
        LocalRoutines.clear();
        if (Outer.empty()) {
            MethodClass = nullptr;
            InClassMethod = false;
        }
    }

    // A body that only sets the function's result (see TScriptRoutine::ResultThen).
    static void NoteResultBody(TScriptRoutine& r)
    {
        // Accepts an assignment whose target is the local slot of Result. MakeAssign sets Local
        // for Variant, Integer and Int64 slots only, so functions with other results are not
        // marked. A null statement gives null.
        const auto sets = [&r](const TStmt* st) -> const TAssignStmt* {
            auto* a = dynamic_cast<const TAssignStmt*>(st);
            return a && r.ResultSlot >= 0 && a->Local == r.ResultSlot && !a->Element ? a : nullptr;
        };
        // Cleared first, so that a body that does not fit leaves all three empty.
        r.ResultIf = nullptr;
        r.ResultThen = r.ResultElse = nullptr;
        if (const TAssignStmt* a = sets(r.Body.get())) {
            r.ResultThen = a;
        } else if (auto* i = dynamic_cast<const TIf*>(r.Body.get())) {
            const TAssignStmt* then = sets(i->Then.get());
            const TAssignStmt* otherwise = sets(i->Else.get());
            // An if qualifies when both branches set the result, as in: if n < 2 then Result := 1
            // else Result := 2.
            if (then && otherwise) {
                r.ResultIf = i;
                r.ResultThen = then;
                r.ResultElse = otherwise;
            }
        }
    }

    // Reads one group such as "var a, b: Integer". All names of a group share the type, the way of
    // passing and the default.
    void ParseParamGroup()
    {
        bool byRef = false;
        if (Accept(Tok::Var) || Accept(Tok::Out)) byRef = true;
        else Accept(Tok::Const);
        std::vector<std::pair<QString, TToken>> names;
        do {
            const TToken t = Peek();
            names.emplace_back(ExpectIdent(), t);
        } while (Accept(Tok::Comma));
        TSlotType type = TSlotType::Variant;
        TArrayShape shape;
        TSetRange elements;
        bool procedural = false;
        if (Accept(Tok::Colon)) {
            const TTypeDecl decl = ParseType();
            type = decl.Type;
            // Only the parameter gets the changed shape; an array passed by value is then copied
            // on a write and not shared with the caller's.
            shape = ParamShape(decl.Shape);
            elements = decl.Elements;
            procedural = decl.Procedural;
        }
        TScriptValue def;
        bool hasDefault = false;
        // The default must be constant and is converted now. Each parameter of the group gets a
        // node of its own from it, since the parameter owns it.
        if (Accept(Tok::Eq)) { def = ConvertTo(type, ConstValue(ParseExpr())); hasDefault = true; }
        for (const auto& [name, t] : names) {
            CheckNew(name, t);
            TParamDecl p;
            p.Name = name;
            p.ByRef = byRef;
            p.Type = type;
            p.Shape = shape;
            p.Elements = elements;
            if (hasDefault) p.Default = std::make_unique<TConst>(def);
            // Counted for reference parameters too, although their symbol uses the reference
            // number. This keeps the frame size equal to the number of parameters, on which the
            // forward case of ReadRoutine relies.
            const int slot = Routine->FrameSize++;
            if (byRef) {
                // Read the number before the next line raises it: the first var parameter is
                // reference 0, the second 1, whatever value parameters stand between.
                Routine->ParamSlots.push_back(Routine->RefCount);
                LocalSyms.insert(TNameKey{name}, TSym{TSym::RefParam, Routine->RefCount++, type, {}, shape, elements, procedural});
            } else {
                Routine->ParamSlots.push_back(slot);
                LocalSyms.insert(TNameKey{name}, TSym{TSym::Local, slot, type, {}, shape, elements, procedural});
            }
            Routine->TempSlots.push_back(slot);
            Routine->Params.push_back(std::move(p));
        }
    }

    void BindFixups()
    {
        // Methods are looked up by internal name among the routines read. Abstract ones were never
        // entered in this list.
        for (const TDeclaredMethod& m : DeclaredMethods)
            if (!P.RoutineByName.contains(TNameKey{m.Routine}))
                throw EScriptError(QStringLiteral("Unsatisfied forward or external declaration: '%1'").arg(m.Shown), m.Line, m.Col);
        for (const auto& r : P.Routines)
            if (r->Forward) throw EScriptError(QStringLiteral("Forward declaration not solved: '%1'").arg(r->Name), r->Line, r->Col);
        // Only now can a name that matched nothing be called undeclared. Argument counts and var
        // arguments are checked here for these calls, as ScriptCall does at once for known
        // routines.
        for (const TFixup& f : Fixups) {
            const TScriptRoutine* r = P.RoutineByName.value(TNameKey{f.Name});
            if (!r) throw EScriptError(QStringLiteral("Undeclared identifier: '%1'").arg(f.Name), f.Line, f.Col);
            CheckScriptArgs(*r, f.Call->Args, f.Line, f.Col);
            f.Call->Routine = r;
        }
    }

    void CheckScriptArgs(const TScriptRoutine& r, const TExprList& args, int line, int col) const
    {
        // The count is tested first because the loop below indexes the parameters by argument.
        if (!r.TakesArgs(args.size())) throw EScriptError(QStringLiteral("Wrong number of arguments for '%1'").arg(r.Name), line, col);
        for (size_t i = 0; i < args.size(); ++i)
            if (r.Params[i].ByRef && !args[i]->IsLValue())
                throw EScriptError(QStringLiteral("Variable required for argument %1 of '%2'").arg(i + 1).arg(r.Name),
                                   args[i]->Line, args[i]->Col);
    }

    // ---- Statements ----------------------------------------------------------------------------------
    std::unique_ptr<TCompound> ParseCompound()
    {
        const TToken& at = Peek();
        Expect(Tok::Begin);
        auto block = std::unique_ptr<TCompound>(At(new TCompound, at));
        // Leaves the closing end unconsumed, so the Expect that follows reports a missing one at
        // the place where the source stops.
        ParseStatements(block->Body, {Tok::End_});
        Expect(Tok::End_);
        return block;
    }

    // Statements separated by ';' up to one of the closing tokens.
    void ParseStatements(std::vector<TStmtPtr>& out, std::initializer_list<Tok> closing)
    {
        // Asks whether the next token closes the list. The token is left for the caller, which
        // often needs to know which one it was.
        auto closes = [&] {
            for (Tok k : closing)
                if (Peek().Kind == k) return true;
            return false;
        };
        while (!closes() && Peek().Kind != Tok::End) {
            // An empty statement gives null and is dropped, so doubled semicolons leave nothing in
            // the tree.
            if (TStmtPtr s = ParseStatement()) out.push_back(std::move(s));
            if (closes() || Peek().Kind == Tok::End) break;
            if (!Accept(Tok::Semi)) Unexpected(QStringLiteral("';'"));
        }
    }

    TStmtPtr ParseStatement()
    {
        // Covers the nesting of statements, as each inner statement comes back through here.
        TNestGuard guard(*this);
        const TToken& t = Peek();
        switch (t.Kind) {
        case Tok::Begin: return ParseCompound();
        case Tok::If: return ParseIf();
        case Tok::Case: return ParseCase();
        case Tok::For: return ParseFor();
        case Tok::While: return ParseWhile();
        case Tok::Repeat: return ParseRepeat();
        case Tok::Try: return ParseTry();
        case Tok::Raise: return ParseRaise();
        case Tok::With: return ParseWith();
        // These tokens mean an empty statement, as in "if a then else b". Nothing is consumed; the
        // caller decides whether the token fits.
        case Tok::Semi: case Tok::End_: case Tok::Else: case Tok::Until: case Tok::Except: case Tok::Finally:
        case Tok::End:
            return nullptr;
        case Tok::Ident:
            // Tried before the simple statement since break, continue and exit are identifiers
            // too.
            if (TStmtPtr flow = ParseFlow()) return flow;
            return ParseSimpleStatement();
        default:
            // A parenthesis may open a statement such as (Sender as TButton).Click.
            if (t.Kind == Tok::LParen) return ParseSimpleStatement();
            Unexpected(QStringLiteral("Statement"));
        }
    }

    // Returns null without consuming anything if the name is not one of the flow words, or if the
    // script uses that word for a variable or constant.
    TStmtPtr ParseFlow()
    {
        const TToken& t = Peek();
        if (IsDeclared(t.Text)) return nullptr;
        if (Is(t.Text, "break") || Is(t.Text, "continue")) {
            // Inside a routine's loop count the loop must be open at this very point; the count is
            // back at 0 after its body.
            if (Loops == 0) Error(QStringLiteral("%1 not allowed").arg(t.Text.toUpper()), t);
            Next();
            return TStmtPtr(At(new TFlowStmt(Is(t.Text, "break") ? TFlow::Break : TFlow::Continue), t));
        }
        if (!Is(t.Text, "exit")) return nullptr;
        Next();
        auto st = std::unique_ptr<TFlowStmt>(At(new TFlowStmt(TFlow::Exit), t));
        if (Accept(Tok::LParen)) {
            if (!Accept(Tok::RParen)) {
                // Exit(value) stores into the function's Result, or in the main block into the
                // program's Result. A procedure has neither, which gives the null.
                const TSym* result = Routine && Routine->IsFunction ? &LocalSyms[TNameKey{QStringLiteral("Result")}]
                                   : !Routine ? &GlobalSyms[TNameKey{QStringLiteral("Result")}] : nullptr;
                if (!result) Error(QStringLiteral("A procedure cannot exit with a value"), t);
                st->ResultSlot = SymNode(*result, t);
                // The value passes through ForStore like that of an assignment, so an array
                // returned this way follows the same sharing rules.
                st->ExitValue = ForStore(*st->ResultSlot, ParseExpr());
                Expect(Tok::RParen);
            }
        }
        return st;
    }

    bool IsDeclared(const QString& name) const
    {
        return LocalSyms.contains(TNameKey{name}) || GlobalSyms.contains(TNameKey{name});
    }

    // Reads a designator first and decides then: followed by := it is the target of an assignment,
    // otherwise it must be something that can be called.
    TStmtPtr ParseSimpleStatement()
    {
        const TToken& t = Peek();
        if (MethodClass && t.Kind == Tok::Ident && Is(t.Text, "inherited") && !LocalName(t.Text)) {
            Next();
            TExprPtr call = InheritedCall(t);
            // An empty block stands for an inherited Create or Destroy that has nothing above it,
            // so the statement is legal and does nothing.
            if (!call) return std::make_unique<TCompound>();
            auto st = std::unique_ptr<TExprStmt>(At(new TExprStmt, t));
            st->E = std::move(call);
            // The extra step below is needed only in constructors of classes that rest on a class
            // of the program.
            if (MethodClass->HostClass.isEmpty() || !MethodClass->Constructors.contains(MethodName.toLower())) return st;
            // In a constructor of a class derived from the program's, Self is the program's object once the
            // inherited constructor made it.
            auto both = std::unique_ptr<TCompound>(At(new TCompound, t));
            both->Body.push_back(std::move(st));
            auto self = std::unique_ptr<TCallNative>(At(new TCallNative, t));
            self->Routine = S.Globals().FindRoutine(basic::HostSelfHelper);
            self->Args.push_back(SymNode(*FindSym(QStringLiteral("Self")), t));
            auto assign = std::unique_ptr<TAssignStmt>(At(new TAssignStmt, t));
            assign->Target = SymNode(*FindSym(QStringLiteral("Self")), t);
            assign->Value = std::move(self);
            both->Body.push_back(std::move(assign));
            return both;
        }
        TExprPtr target;
        // FunctionName := value sets the result.
        if (Routine && Routine->IsFunction && t.Kind == Tok::Ident && Peek(1).Kind == Tok::Assign
            && t.Text.compare(Routine->Name, Qt::CaseInsensitive) == 0) {
            Next();
            // Inside function Foo the text "Foo := 1" writes Result, whereas Foo in an expression
            // remains a call.
            target = SymNode(LocalSyms[TNameKey{QStringLiteral("Result")}], t);
        } else {
            target = ParseDesignator();
        }
        // A procedural variable alone as a statement calls its routine.
        if (Peek().Kind != Tok::Assign && IsSlot(*target) && t.Kind == Tok::Ident) {
            // For example OnDone; with OnDone holding a routine. A form with parentheses was
            // already made a call by ResolvePlain.
            if (const TSym* sym = FindSym(t.Text); sym && sym->Procedural) target = IndirectCall(std::move(target), t);
        }
        if (Accept(Tok::Assign)) {
            if (!target->IsLValue()) {
                // An unknown name was taken for a call of a later routine. As the target of an
                // assignment it can only be a missing variable, which makes the better message.
                if (auto* call = dynamic_cast<TCallScript*>(target.get()); call && !call->Routine)
                    Error(QStringLiteral("Undeclared identifier: '%1'").arg(call->Name), t);
                Error(QStringLiteral("Left side cannot be assigned to"), t);
            }
            TExprPtr value = ParseExpr();
            return MakeAssign(std::move(target), std::move(value), t);
        }
        // Refuses statements without effect such as x; or a + b;. Of the designators, calls,
        // members and intrinsics are allowed to stand alone.
        if (!dynamic_cast<TCallScript*>(target.get()) && !dynamic_cast<TCallNative*>(target.get()) && !dynamic_cast<TCallIndirect*>(target.get())
            && !dynamic_cast<TMember*>(target.get()) && !dynamic_cast<TIntrinsic*>(target.get()))
            Unexpected(QStringLiteral("':='"));
        auto st = std::unique_ptr<TExprStmt>(At(new TExprStmt, t));
        // Points into the expression that E takes over in the next line. It is null when the
        // statement is no call of a script routine.
        st->Call = dynamic_cast<const TCallScript*>(target.get());
        st->E = std::move(target);
        return st;
    }

    // Tells whether an expression is a plain variable. For loops, appends and direct indexing ask
    // for it, as they work on the slot itself.
    static bool IsSlot(const TExpr& e)
    {
        return dynamic_cast<const TLocal*>(&e) || dynamic_cast<const TGlobal*>(&e) || dynamic_cast<const TRefParam*>(&e)
            || dynamic_cast<const TUpLocal*>(&e) || dynamic_cast<const TUpRef*>(&e);
    }
    // Variant is returned for anything that is no plain variable, so callers that care test IsSlot
    // as well.
    static TSlotType SlotType(const TExpr& e)
    {
        if (auto* l = dynamic_cast<const TLocal*>(&e)) return l->Type;
        if (auto* g = dynamic_cast<const TGlobal*>(&e)) return g->Type;
        if (auto* r = dynamic_cast<const TRefParam*>(&e)) return r->Type;
        if (auto* u = dynamic_cast<const TUpLocal*>(&e)) return u->Type;
        if (auto* u = dynamic_cast<const TUpRef*>(&e)) return u->Type;
        return TSlotType::Variant;
    }

    // Picks the most direct node for an assignment: an append, an update of an integer slot, or
    // the general one. The order matters, since the append needs the untouched sum.
    TStmtPtr MakeAssign(TExprPtr target, TExprPtr value, const TToken& t)
    {
        auto* bin = dynamic_cast<TBinary*>(value.get());
        const TSlotType type = SlotType(*target);
        // Matches s := s + x, where the left operand is the target itself. In s := s + a + b the
        // left operand is s + a, so that goes the general way.
        if (bin && bin->Op == TBinOp::Add && IsSlot(*target) && bin->L->SameSlot(*target)
            && (type == TSlotType::Variant || type == TSlotType::String)) {
            auto st = std::unique_ptr<TAppendStmt>(At(new TAppendStmt, t));
            st->Target = std::move(target);
            st->Whole = std::move(value);
            return st;
        }
        value = ForStore(*target, std::move(value));
        auto st = std::unique_ptr<TAssignStmt>(At(new TAssignStmt, t));
        // Marks targets that can hold an integer without a conversion. Local and Global stay unset
        // for other slot types, and NoteResultBody depends on that.
        st->IntSlot = IsSlot(*target) && (type == TSlotType::Variant || type == TSlotType::Integer || type == TSlotType::Int64);
        if (auto* local = dynamic_cast<const TLocal*>(target.get()); local && st->IntSlot) st->Local = local->Slot;
        if (auto* global = dynamic_cast<const TGlobal*>(target.get()); global && st->IntSlot) st->Global = global->Slot;
        // A single index into a plain variable, as in a[i] := v; FrameSlot is set by ParsePostfix
        // for that form alone.
        if (auto* x = dynamic_cast<const TIndex*>(target.get()); x && x->FrameSlot >= 0) st->Element = x;
        if (st->IntSlot) {
            // A more direct node may replace the assignment. If there is none, target and value
            // are still whole and go into the general node below.
            if (TStmtPtr update = MakeSlotUpdate(target, value)) {
                update->Line = st->Line;
                update->Col = st->Col;
                return update;
            }
        }
        st->Target = std::move(target);
        st->Value = std::move(value);
        return st;
    }

    // A dynamic array shares its elements only with another dynamic array: any other array stored into
    // one, or taken out of one into a variable of another type, gets elements of its own (a write
    // through the dynamic array must not reach a constant or another variable's value). So does what
    // an untyped var parameter stores, which may be the caller's dynamic array.
    static bool SharedShape(const TArrayShape& shape)
    {
        // Looks through all levels, so a static array of dynamic arrays counts as well.
        for (const TArrayType* l = shape.get(); l; l = l->Elem.get())
            if (l->Shared) return true;
        return false;
    }
    TExprPtr ForStore(const TExpr& target, TExprPtr value)
    {
        const bool fromShared = value->Shape && value->Shape->Shared;
        const bool toShared = target.Shape && target.Shape->Shared;
        const bool untypedRef = dynamic_cast<const TRefParam*>(&target) && SlotType(target) == TSlotType::Variant;
        // The value stays as it is when both sides agree on sharing. It is wrapped if they differ,
        // if the target has a shared level further in while the value itself is not shared, or if
        // the target is an untyped var parameter.
        if (fromShared == toShared && !(SharedShape(target.Shape) && !fromShared) && !untypedRef) return value;
        auto own = std::make_unique<TOwnArray>(std::move(value));
        own->Line = own->E->Line;
        own->Col = own->E->Col;
        // Takes the target's shape and not the value's, since the new elements belong to the
        // target's type.
        own->Shape = target.Shape;
        return own;
    }

    TStmtPtr ParseIf()
    {
        const TToken& t = Next();
        auto st = std::unique_ptr<TIf>(At(new TIf, t));
        st->Cond = ParseExpr();
        Expect(Tok::Then);
        // Null for an empty branch, as in "if a then else b". An else goes to the nearest open if,
        // because the inner ParseIf sees it first.
        st->Then = ParseStatement();
        if (Accept(Tok::Else)) st->Else = ParseStatement();
        return st;
    }

    TStmtPtr ParseWhile()
    {
        const TToken& t = Next();
        auto st = std::unique_ptr<TWhile>(At(new TWhile, t));
        st->Cond = ParseExpr();
        Expect(Tok::Do);
        st->Body = LoopBody();
        return st;
    }

    // Counts the loop while its body is read, which is what permits break and continue there;
    // conditions and bounds are read outside the count.
    TStmtPtr LoopBody()
    {
        ++Loops;
        TStmtPtr body = ParseStatement();
        --Loops;
        return body;
    }

    TStmtPtr ParseRepeat()
    {
        const TToken& t = Next();
        auto st = std::unique_ptr<TRepeat>(At(new TRepeat, t));
        st->Body = std::unique_ptr<TCompound>(At(new TCompound, t));
        ++Loops;
        // Repeat takes a list of statements up to until without begin and end, so it does not go
        // through LoopBody and counts the loop itself.
        ParseStatements(st->Body->Body, {Tok::Until});
        --Loops;
        Expect(Tok::Until);
        st->Cond = ParseExpr();
        return st;
    }

    TStmtPtr ParseFor()
    {
        const TToken& t = Next();
        auto st = std::unique_ptr<TFor>(At(new TFor, t));
        const TToken& v = Peek();
        st->Var = ParseDesignator();
        // Members, indexed elements and constants are refused: the loop writes its variable on
        // every round and needs a slot for that.
        if (!IsSlot(*st->Var)) Error(QStringLiteral("For loop control variable must be a simple variable"), v);
        if (Accept(Tok::In)) {
            auto in = std::unique_ptr<TForIn>(At(new TForIn, t));
            in->Var = std::move(st->Var);
            // Must be noted before the expression is read, because a constant set constructor
            // comes back folded and no longer shows that it was one.
            const bool ctor = Peek().Kind == Tok::LBrack;   // a set constructor (folded when constant)
            in->Collection = ParseExpr();
            in->AsSet = ctor || SlotType(*in->Collection) == TSlotType::Set;
            Expect(Tok::Do);
            in->Body = LoopBody();
            return in;
        }
        Expect(Tok::Assign);
        st->From = ParseExpr();
        if (Accept(Tok::Downto)) st->Down = true;
        else Expect(Tok::To);
        st->To = ParseExpr();
        Expect(Tok::Do);
        st->Body = LoopBody();
        return st;
    }

    // Each branch has labels that are constants or ranges of constants, evaluated while compiling.
    // Labels are neither sorted nor compared with each other here.
    TStmtPtr ParseCase()
    {
        const TToken& t = Next();
        auto st = std::unique_ptr<TCase>(At(new TCase, t));
        st->Selector = ParseExpr();
        Expect(Tok::Of);
        while (Peek().Kind != Tok::Else && Peek().Kind != Tok::End_) {
            TCaseBranch b;
            do {
                const TScriptValue lo = ConstValue(ParseExpr());
                // A single label is stored as a range with equal ends, so 5 becomes 5..5 and one
                // test serves both forms.
                TScriptValue hi = lo;
                if (Peek().Kind == Tok::DotDot) hi = ConstValue(nullptr, Tok::DotDot);
                b.Ranges.emplace_back(lo, hi);
            } while (Accept(Tok::Comma));
            Expect(Tok::Colon);
            b.Body = ParseStatement();
            st->Branches.push_back(std::move(b));
            // Without a semicolon the branches are over, and the code below then expects else or
            // end.
            if (!Accept(Tok::Semi)) break;
        }
        if (Accept(Tok::Else)) {
            auto block = std::unique_ptr<TCompound>(At(new TCompound, Peek()));
            // The else part may hold several statements without begin and end, up to the end of
            // the case.
            ParseStatements(block->Body, {Tok::End_});
            st->Else = std::move(block);
        }
        Expect(Tok::End_);
        return st;
    }

    TStmtPtr ParseTry()
    {
        const TToken& t = Next();
        auto body = std::unique_ptr<TCompound>(At(new TCompound, t));
        // The block is closed by either word; which one it was decides afterwards what kind of
        // node is made.
        ParseStatements(body->Body, {Tok::Except, Tok::Finally});
        if (Accept(Tok::Finally)) {
            auto st = std::unique_ptr<TTryFinally>(At(new TTryFinally, t));
            st->Body = std::move(body);
            auto fin = std::unique_ptr<TCompound>(At(new TCompound, Peek()));
            ParseStatements(fin->Body, {Tok::End_});
            Expect(Tok::End_);
            st->Finally = std::move(fin);
            return st;
        }
        Expect(Tok::Except);
        auto st = std::unique_ptr<TTryExcept>(At(new TTryExcept, t));
        st->Body = std::move(body);
        // With on handlers, an else may follow for exceptions that none of them names. Without any
        // on, the whole section is stored as Else and so serves for every exception.
        if (Peek().Kind == Tok::Ident && Is(Peek().Text, "on")) {
            while (Peek().Kind == Tok::Ident && Is(Peek().Text, "on")) {
                Next();
                st->Handlers.push_back(ParseHandler());
                if (!Accept(Tok::Semi)) break;
            }
            if (Accept(Tok::Else)) {
                auto block = std::unique_ptr<TCompound>(At(new TCompound, Peek()));
                ParseStatements(block->Body, {Tok::End_});
                st->Else = std::move(block);
            }
        } else {
            auto block = std::unique_ptr<TCompound>(At(new TCompound, Peek()));
            ParseStatements(block->Body, {Tok::End_});
            st->Else = std::move(block);
        }
        Expect(Tok::End_);
        return st;
    }

    TExceptHandler ParseHandler()
    {
        TExceptHandler h;
        QString varName;
        TToken varTok;
        // Two tokens tell "on E: Exception do" from "on Exception do".
        if (Peek().Kind == Tok::Ident && Peek(1).Kind == Tok::Colon) {
            varTok = Peek();
            varName = ExpectIdent();
            Next();
        }
        const TToken& ct = Peek();
        const QString className = ExpectIdent();
        h.Class = S.FindClass(className);
        if (!h.Class) Error(QStringLiteral("Undeclared identifier: '%1'").arg(className), ct);
        Expect(Tok::Do);
        // The variable gets a hidden slot and a name that is valid for this handler only. Using a
        // hidden slot avoids a clash with a declared variable of the same name.
        if (!varName.isEmpty()) {
            const TSym sym = NewHidden();
            h.Var = SymNode(sym, varTok);
            // Has to be removed again right after the body, or the name would remain visible in
            // the code that follows.
            BlockNames.emplace_back(varName, sym);
        }
        h.Body = ParseStatement();
        if (!varName.isEmpty()) BlockNames.pop_back();
        return h;
    }

    TStmtPtr ParseRaise()
    {
        const TToken& t = Next();
        auto st = std::unique_ptr<TRaise>(At(new TRaise, t));
        const Tok k = Peek().Kind;
        // If the statement ends right here, E stays null: a raise without an object of its own.
        if (k != Tok::Semi && k != Tok::End_ && k != Tok::Else && k != Tok::End && k != Tok::Until
            && k != Tok::Except && k != Tok::Finally)
            st->E = ParseExpr();
        return st;
    }

    TStmtPtr ParseWith()
    {
        const TToken& t = Next();
        std::vector<std::unique_ptr<TWith>> chain;
        do {
            // "with a, b do" is read as two nested withs. The scope of a is open before b is
            // parsed, so b may be a member of a.
            auto w = std::unique_ptr<TWith>(At(new TWith, Peek()));
            w->Obj = ParseExpr();
            // The object is evaluated once into this slot, and the body's names refer to the slot
            // and not to the expression.
            const TSym sym = NewHidden();
            w->Slot = SymNode(sym, t);
            if (w->Obj->Shape && !w->Obj->Shape->Fields.empty()) {
                // A record is taken by reference so that writing a field reaches the original. In
                // a routine the number follows those of its var parameters, in the main block it
                // is counted by the program.
                w->RefIndex = Routine ? Routine->RefCount++ : P.MainRefCount++;
                Withs.push_back(TWithScope{sym, w->Obj->Shape, w->RefIndex});
            } else {
                Withs.push_back(TWithScope{sym});
            }
            chain.push_back(std::move(w));
        } while (Accept(Tok::Comma));
        Expect(Tok::Do);
        TStmtPtr body = ParseStatement();
        // One scope was pushed for each entry of the list, so as many have to go.
        for (size_t i = 0; i < chain.size(); ++i) Withs.pop_back();
        // Builds the nesting from the inside: the body goes into the last with, that one into the
        // one before, and the first with is returned.
        for (size_t i = chain.size(); i-- > 0;) {
            chain[i]->Body = std::move(body);
            body = std::move(chain[i]);
        }
        return body;
    }

    // ---- Expressions -----------------------------------------------------------------------------------
    // The binary operators by precedence level: 0 relational, 1 adding, 2 multiplying.
    struct TOpEntry {
        Tok Kind;
        TBinOp Op;
        int Level;
    };
    static constexpr TOpEntry OpTable[] = {
        {Tok::Eq, TBinOp::Eq, 0}, {Tok::Ne, TBinOp::Ne, 0}, {Tok::Lt, TBinOp::Lt, 0}, {Tok::Le, TBinOp::Le, 0},
        {Tok::Gt, TBinOp::Gt, 0}, {Tok::Ge, TBinOp::Ge, 0}, {Tok::Plus, TBinOp::Add, 1},
        {Tok::Minus, TBinOp::Sub, 1}, {Tok::Or, TBinOp::Or, 1}, {Tok::Xor, TBinOp::Xor, 1},
        {Tok::Star, TBinOp::Mul, 2}, {Tok::Slash, TBinOp::FDiv, 2}, {Tok::Div, TBinOp::IDiv, 2},
        {Tok::Mod, TBinOp::Mod, 2}, {Tok::And, TBinOp::And, 2}, {Tok::Shl, TBinOp::Shl, 2}, {Tok::Shr, TBinOp::Shr, 2},
    };
    // Looks for the operator at the given level only, so each level of the parser stops at
    // operators that belong to another one.
    static bool OperatorAt(Tok k, int level, TBinOp& op)
    {
        for (const TOpEntry& e : OpTable) {
            if (e.Kind == k && e.Level == level) { op = e.Op; return true; }
        }
        return false;
    }

    // Folds operators over constants; an error (1 div 0) is left for the run.
    TExprPtr Fold(TExprPtr e)
    {
        // Skips what is not constant and what has been reduced already.
        if (!e->IsConstant() || dynamic_cast<TConst*>(e.get())) return e;
        try {
            TSlotStack stack;
            std::atomic<bool> cancel{false};
            TRunContext c{S, P, stack, cancel};
            auto k = std::make_unique<TConst>(e->Eval(c));
            k->Line = e->Line;
            k->Col = e->Col;
            return k;
        } catch (const Exception&) {
            // The tree is kept, so the error shows up when, and if, the script gets to this place.
            return e;
        }
    }

    TExprPtr Binary(TBinOp op, TExprPtr l, TExprPtr r, const TToken& t)
    {
        // + with a dynamic array on either side joins arrays (on two set constructors it is a union).
        const TArrayShape dynamic = l->Shape && !l->Shape->Static ? l->Shape : r->Shape;
        // One dynamic array is enough; the other side may be a static array or a set constructor.
        // The result takes the dynamic side's shape.
        if (op == TBinOp::Add && dynamic && !dynamic->Static) {
            auto join = std::unique_ptr<TArrayConcat>(At(new TArrayConcat(std::move(l), std::move(r)), t));
            join->Shape = dynamic;
            return join;
        }
        TExprPtr e = MakeBinary(op, std::move(l), std::move(r));
        e->Line = t.Line;
        e->Col = t.Col;
        // Folding at each step reduces 2 * 3 + 1 to 6 + 1 and then to 7, so constants add no depth
        // to the tree.
        return Fold(std::move(e));
    }

    // Reads the lowest level: at most one relational operator, in or is. In a = b = c the second
    // sign is left over and becomes an error in the caller. As and is of higher rank, "a > 0 and b
    // > 0" needs parentheses.
    TExprPtr ParseExpr()
    {
        TNestGuard guard(*this);
        TExprPtr left = ParseSimple();
        const TToken& t = Peek();
        TBinOp op;
        if (OperatorAt(t.Kind, 0, op)) { Next(); return Binary(op, std::move(left), ParseSimple(), t); }
        if (t.Kind == Tok::In) {
            Next();
            auto in = std::unique_ptr<TIn>(At(new TIn, t));
            in->Left = std::move(left);
            // A constructor written in place is kept as its list of elements instead of being
            // turned into a value first.
            if (Peek().Kind == Tok::LBrack) in->Set = ParseSetCtor();
            else in->Right = ParseSimple();
            return in;
        }
        if (t.Kind == Tok::Is) {
            Next();
            if (ScriptClassFollows()) return ScriptClassTest(std::move(left), false, t);
            return TExprPtr(At(new TIsAs(false, std::move(left), ParseSimple()), t));
        }
        return left;
    }

    // Operators of one level associate to the left. Past ChainTree links that did not fold into a
    // constant, the rest of the chain becomes a TChain that runs as a loop.
    static constexpr int ChainTree = 32;

    // Shared by the adding and the multiplying level; operand reads the next higher level. The
    // loop builds left-leaning trees, so 8 - 3 - 2 is (8 - 3) - 2.
    template <class Operand>
    TExprPtr ParseLevel(int level, Operand operand)
    {
        TExprPtr left = operand();
        std::unique_ptr<TChain> chain;
        int depth = 0;
        for (;;) {
            const TToken& t = Peek();
            TBinOp op;
            if (level == 2 && t.Kind == Tok::As) {
                Next();
                // As needs one finished operand on its left, so an open chain is closed and
                // becomes that operand.
                if (chain) { left = std::move(chain); depth = 0; }
                CountLink(depth, t);
                if (ScriptClassFollows()) left = ScriptClassTest(std::move(left), true, t);
                else left.reset(At(new TIsAs(true, std::move(left), ParseFactor()), t));
                continue;
            }
            if (!OperatorAt(t.Kind, level, op)) break;
            Next();
            if (chain) {
                // In a chain each link has a placeholder as its left operand, which stands for the
                // value worked out so far. The links lie side by side, so the depth stays the same
                // however many follow.
                chain->Links.push_back(Binary(op, TExprPtr(At(new TChainValue, t)), operand(), t));
                continue;
            }
            left = Binary(op, std::move(left), operand(), t);
            // A folded constant has no depth, so a long sum of literals never becomes a chain.
            if (dynamic_cast<TConst*>(left.get())) depth = 0;
            else if (++depth >= ChainTree) {
                // The 32 links so far remain a tree and become First; the operators after them are
                // added as links. This keeps the recursion of a sum of thousands of terms short.
                chain.reset(At(new TChain, t));
                chain->First = std::move(left);
            }
        }
        return chain ? TExprPtr(std::move(chain)) : std::move(left);
    }

    // One more link of a chain that nests (members, indexes, `as`) counts against the nesting limit.
    void CountLink(int& links, const TToken& at)
    {
        // These links add depth to the tree without recursion in the parser, so TNestGuard would
        // not notice them. Counted with the present nesting, a chain at depth 150 may have 50
        // links.
        if (Nesting + ++links > MaxNesting) Error(QStringLiteral("Nested too deeply"), at);
    }

    TExprPtr ParseSimple()
    {
        return ParseLevel(1, [this] { return ParseTerm(); });
    }

    TExprPtr ParseTerm()
    {
        return ParseLevel(2, [this] { return ParseFactor(); });
    }

    // Reads an operand with its signs. Not and minus apply to the next factor alone, so "not a =
    // b" means (not a) = b.
    TExprPtr ParseFactor()
    {
        TNestGuard guard(*this);
        const TToken& t = Peek();
        switch (t.Kind) {
        // IntValue gives a small literal the Integer type and a large one Int64, the same rule
        // that results of calculations follow.
        case Tok::Int: Next(); return TExprPtr(At(new TConst(IntValue(t.Int)), t));
        case Tok::Float: Next(); return TExprPtr(At(new TConst(TScriptValue(t.Float)), t));
        case Tok::Str: Next(); return TExprPtr(At(new TConst(TScriptValue(t.Text)), t));
        case Tok::Nil: Next(); return TExprPtr(At(new TConst(TScriptValue(static_cast<TPersistent*>(nullptr))), t));
        // @Routine: the routine's name, as event properties take their script handler.
        case Tok::At: {
            Next();
            return TExprPtr(At(new TConst(TScriptValue(ExpectIdent())), t));
        }
        case Tok::LParen: {
            Next();
            TExprPtr e = ParseExpr();
            Expect(Tok::RParen);
            // What stands in parentheses can be followed by a member or an index, as in (Sender as
            // TButton).Caption.
            return ParsePostfix(std::move(e));
        }
        case Tok::LBrack: return Fold(ParseSetCtor());
        // The operand is read by recursion, so "not not a" works, and folding makes a literal -5 a
        // single constant.
        case Tok::Not: Next(); return Fold(TExprPtr(At(new TUnary(TUnaryOp::Not, ParseFactor()), t)));
        case Tok::Minus: Next(); return Fold(TExprPtr(At(new TUnary(TUnaryOp::Neg, ParseFactor()), t)));
        case Tok::Plus: Next(); return ParseFactor();
        case Tok::Ident: return ParseDesignator();
        default: Unexpected(QStringLiteral("Expression"));
        }
    }

    std::unique_ptr<TSetCtor> ParseSetCtor()
    {
        const TToken& t = Next();
        auto set = std::unique_ptr<TSetCtor>(At(new TSetCtor, t));
        if (!Accept(Tok::RBrack)) {
            do {
                TSetElem e;
                e.Lo = ParseExpr();
                // Hi stays null for a single element, which tells [3] from the range [3..3].
                if (Accept(Tok::DotDot)) e.Hi = ParseExpr();
                set->Elems.push_back(std::move(e));
            } while (Accept(Tok::Comma));
            Expect(Tok::RBrack);
        }
        return set;
    }

    // The opening bracket is already consumed. Serves for calls with a parenthesis and for indexes
    // with a bracket, and accepts an empty list.
    TExprList ParseArgs(Tok close)
    {
        TExprList args;
        if (Accept(close)) return args;
        do args.push_back(ParseExpr());
        while (Accept(Tok::Comma));
        Expect(close);
        return args;
    }

    // A name and what follows it: members, indexes, call arguments.
    TExprPtr ParseDesignator()
    {
        const TToken& t = Next();
        if (t.Kind != Tok::Ident) Error(QStringLiteral("Identifier expected"), t);
        // The name is resolved with its call arguments first, then members and indexes are added
        // from left to right.
        return ParsePostfix(ResolveName(t));
    }

    // Wraps the expression in one node per member or index. What a dot means depends on what is
    // there so far: a field of a TVarRec, a field of a record, or a member of an object, tried in
    // this order.
    TExprPtr ParsePostfix(TExprPtr e)
    {
        int links = 0;
        for (;;) {
            const TToken& t = Peek();
            // Long chains like a.b.c.d nest to the left, one level each, so they are counted here.
            if (t.Kind == Tok::Dot || t.Kind == Tok::LBrack) CountLink(links, t);
            if (e->VarRec && Accept(Tok::Dot)) {
                const TToken& nt = Peek();
                auto f = std::unique_ptr<TVarRecField>(At(new TVarRecField, nt));
                if (!FindVarRecField(ExpectIdent(), f->Field)) Error(QStringLiteral("Undeclared identifier: '%1'").arg(nt.Text), nt);
                Accept(Tok::Caret);   // VExtended^, VInt64^ ...: the value itself
                f->Rec = std::move(e);
                e = std::move(f);
            } else if (e->Shape && !e->Shape->Fields.empty() && Accept(Tok::Dot)) {
                e = RecordField(std::move(e), Peek());
            } else if (Accept(Tok::Dot)) {
                const TToken& nt = Peek();
                auto m = std::unique_ptr<TMember>(At(new TMember, nt));
                m->Name = ExpectIdent();
                m->Obj = std::move(e);
                // If the object is a plain local or global variable its slot is noted, with
                // ObjGlobal telling which of the two it is.
                if (auto* local = dynamic_cast<const TLocal*>(m->Obj.get())) m->ObjSlot = local->Slot;
                else if (auto* global = dynamic_cast<const TGlobal*>(m->Obj.get())) {
                    m->ObjSlot = global->Slot;
                    m->ObjGlobal = true;
                }
                if (Accept(Tok::LParen)) m->Args = ParseArgs(Tok::RParen);
                else if (Accept(Tok::LBrack)) { m->Args = ParseArgs(Tok::RBrack); m->Indexed = true; }
                e = std::move(m);
            } else if (Accept(Tok::LBrack)) {
                auto x = std::unique_ptr<TIndex>(At(new TIndex, t));
                x->Base = std::move(e);
                x->SlotBase = IsSlot(*x->Base);
                x->Indexes = ParseArgs(Tok::RBrack);
                if (x->Indexes.empty()) Error(QStringLiteral("Index expected"), t);
                // The direct forms are for one index only; a[i, j] goes the general way through
                // its levels.
                if (x->Indexes.size() == 1) {
                    if (auto* local = dynamic_cast<const TLocal*>(x->Base.get())) x->FrameSlot = local->Slot;
                    else if (auto* global = dynamic_cast<const TGlobal*>(x->Base.get())) {
                        x->FrameSlot = global->Slot;
                        x->GlobalSlot = true;
                    }
                    // Recognises an index that is a variable plus a constant, as in a[i + 1]; -1
                    // marks all others.
                    if (!SlotPlusConstant(*x->Indexes[0], x->IndexSlot, x->IndexGlobal, x->IndexOffset)) x->IndexSlot = -1;
                }
                TArrayShape level = x->Base->Shape;
                // Goes down one array level per index and records its lower bound. With more
                // indexes than levels the loop ends early, for instance for a character of a text
                // in an array.
                for (size_t k = 0; k < x->Indexes.size() && level; ++k) {
                    x->Levels.push_back(TIndexLevel{level->Lo, true, level->Shared});
                    x->VarRec = level->VarRecs && k + 1 == x->Indexes.size();
                    level = level->Elem;
                }
                // Set only if every index had a level. The result is then the shape of the
                // element, and null for a plain element type.
                if (x->Levels.size() == x->Indexes.size()) x->Shape = std::move(level);
                if (x->FrameSlot >= 0 && x->IndexSlot >= 0) {
                    const int64_t lo = x->Levels.empty() ? 0 : x->Levels[0].Lo;
                    // Combines the constant of the index with the lower bound ahead of time: a[i +
                    // 1] in an array that starts at 1 gives 0, so i itself is the position. If the
                    // subtraction overflows, the direct form is not used.
                    x->DirectIndex = !__builtin_sub_overflow(x->IndexOffset, lo, &x->DirectOffset);
                }
                e = std::move(x);
            } else {
                return e;
            }
        }
    }

    // Looks from the inside out: handler variables, the routine, the routines around it, the
    // globals. The pointer may refer to a hash table, so use it before another name is declared.
    const TSym* FindSym(const QString& name)
    {
        for (auto it = BlockNames.rbegin(); it != BlockNames.rend(); ++it)
            if (it->first.compare(name, Qt::CaseInsensitive) == 0) return &it->second;
        if (Routine) {
            auto it = LocalSyms.constFind(TNameKey{name});
            if (it != LocalSyms.cend()) return &*it;
        }
        if (const TSym* outer = FindOuterSym(name)) return outer;
        auto it = GlobalSyms.constFind(TNameKey{name});
        return it != GlobalSyms.cend() ? &*it : nullptr;
    }

    // A name of a routine around the one being read: its variables through the frame links, Hops levels out.
    const TSym* FindOuterSym(const QString& name)
    {
        // Starts with the nearest routine, so that a name hides the same name further out.
        for (size_t k = Outer.size(); k-- > 0;) {
            auto it = Outer[k].Syms.constFind(TNameKey{name});
            if (it == Outer[k].Syms.cend()) continue;
            TSym sym = *it;
            // Outer[k] is a routine of level k + 1. From a routine at level 2, a variable of the
            // one around it has k = 0 and one hop.
            sym.Hops = Level() - static_cast<int>(k + 1);
            if (sym.K == TSym::Local) sym.K = TSym::UpLocal;
            else if (sym.K == TSym::RefParam) sym.K = TSym::UpRef;
            // A copy is stored because kind and hops depend on the place of use; the entry in the
            // outer table must stay as it is.
            UpSyms.push_back(std::move(sym));
            return &UpSyms.back();
        }
        return nullptr;
    }

    // The script routine a name calls: declared in the routine being read, in one around it, or at the top.
    TScriptRoutine* FindRoutine(const QString& name) const
    {
        // An inner routine hides one of the same name further out. Null means not declared so far,
        // which need not be an error yet.
        const TNameKey key{name};
        if (TScriptRoutine* r = LocalRoutines.value(key)) return r;
        for (auto o = Outer.rbegin(); o != Outer.rend(); ++o)
            if (TScriptRoutine* r = o->Routines.value(key)) return r;
        return P.RoutineByName.value(key);
    }

    // A field of a record that a `with` around names (innermost first), through the with's reference.
    TExprPtr WithRecordField(const TToken& t)
    {
        for (auto it = Withs.rbegin(); it != Withs.rend(); ++it) {
            // Goes past object withs and records without such a field, so an outer record can
            // still supply the name.
            if (!it->Record || !FindField(*it->Record, t.Text)) continue;
            // The with holds a reference to the record, so the field is reached like a field of a
            // var parameter, and writing it changes the original.
            TExprPtr record(At(new TRefParam(it->RefIndex, TSlotType::Variant), t));
            record->Shape = it->Record;
            return FieldOf(std::move(record), t.Text, t);
        }
        return nullptr;
    }

    // What a name at the start of a designator means, with its call arguments read. Inside `with`, a
    // field of a with record is that field; a name that is a variable (not a record) or unknown is first
    // looked up as a member of the with objects (innermost first); routines, classes and constants keep
    // their meaning.
    TExprPtr ResolveName(const TToken& t)
    {
        const QString& name = t.Text;
        // In a method, members come before withs, globals and routines, but after everything
        // local.
        if (MethodClass && !LocalName(name)) {
            if (Is(name, "inherited")) {
                if (TExprPtr call = InheritedCall(t)) return call;
                Error(QStringLiteral("No inherited routine to call here"), t);
            }
            const QString key = name.toLower();
            // Tested before the ordinary members because class variables are globals and need no
            // object, so a class method can use them as well.
            if (const auto v = MethodClass->ClassVars.constFind(key); v != MethodClass->ClassVars.cend())
                return SymNode(GlobalSyms[TNameKey{*v}], t);
            // In a class method the call passes its own Self on. In ordinary methods class methods
            // are reached through SelfMember like other members.
            if (InClassMethod && MethodClass->ClassMethods.contains(key))
                return ClassMethodCall(*MethodClass, key, SymNode(*FindSym(QStringLiteral("Self")), t), t);
            if (IsClassMember(*MethodClass, name) || HostHas(*MethodClass, name) || Is(name, "ClassName")) {
                // Self is nil there, so access to a member could only fail at run time; it is
                // refused while compiling.
                if (InClassMethod) Error(QStringLiteral("A class method reaches no member of an object: '%1'").arg(name), t);
                return SelfMember(t);
            }
        }
        if (TExprPtr field = WithRecordField(t)) return field;
        const TSym* sym = FindSym(name);
        // Records were dealt with a moment ago; if no object is among the open withs there is
        // nothing to decide at run time.
        const bool objects = std::any_of(Withs.begin(), Withs.end(), [](const TWithScope& w) { return !w.Record; });
        const bool record = sym && sym->Shape && !sym->Shape->Fields.empty();   // never an object's member
        // The name is settled now if no object could own it, if it is a record variable, or if it
        // is no variable but is known as a routine, constant or class.
        if (!objects || record || (!sym && KnownOutside(name))) return ResolvePlain(t);
        auto m = std::unique_ptr<TMember>(At(new TMember, t));
        m->Name = name;
        // Listed from the innermost with outwards, the order in which they are to be asked.
        for (auto it = Withs.rbegin(); it != Withs.rend(); ++it)
            if (!it->Record) m->WithObjs.push_back(SymNode(it->Slot, t));
        // Used if none of the objects has such a member. Which of them has it cannot be told while
        // compiling, since the withs hold any kind of object.
        if (sym) m->Fallback = SymNode(*sym, t);
        if (Accept(Tok::LParen)) m->Args = ParseArgs(Tok::RParen);
        else if (!sym && Accept(Tok::LBrack)) { m->Args = ParseArgs(Tok::RBrack); m->Indexed = true; }
        return m;
    }

    // Tells whether a name that is no variable has a meaning already. DeclarationFollows uses it
    // to know calls, ResolveName to keep such names away from the with objects.
    bool KnownOutside(const QString& name) const
    {
        if (FindRoutine(name) || FindIntrinsic(name)) return true;
        if (S.ObjectSlot(name) >= 0 && S.HasObject(name)) return true;
        if (S.Globals().FindRoutine(name) || S.Globals().FindConstant(name) || S.Globals().FindClass(name)) return true;
        for (const auto& l : S.Libraries()) {
            if (l->Name().compare(name, Qt::CaseInsensitive) == 0) return true;
            if (l->FindRoutine(name) || l->FindConstant(name) || l->FindClass(name)) return true;
        }
        return false;
    }

    // The name outside any `with`.
    TExprPtr ResolvePlain(const TToken& t)
    {
        // The order of the tests is the order in which names hide one another: variables, script
        // routines, intrinsics, script classes, objects, casts, then the names of the libraries.
        const QString& name = t.Text;
        if (const TSym* sym = FindSym(name)) {
            // With a parenthesis the routine held is called; without one the variable itself is
            // meant, so that it can be assigned and passed on.
            if (sym->Procedural && Peek().Kind == Tok::LParen) return IndirectCall(SymNode(*sym, t), t);
            return SymNode(*sym, t);
        }
        if (const TScriptRoutine* r = FindRoutine(name)) return ScriptCall(r, t);
        if (const TIntrinsicName* in = FindIntrinsic(name)) return IntrinsicCall(*in, t);
        if (const auto cls = ScriptClasses.value(TNameKey{name})) return ScriptClassName(*cls, t);
        const int object = S.ObjectSlot(name);
        if (object >= 0 && S.HasObject(name)) return TExprPtr(At(new TObjectName(object), t));
        TSlotType castType;
        // Needs the parenthesis: Integer(x) is a cast, while the bare name of a type has no
        // meaning as a value here.
        if (Peek().Kind == Tok::LParen && SlotTypeByName(name, castType)) {
            Next();
            auto cast = std::unique_ptr<TTypeCast>(At(new TTypeCast, t));
            cast->Type = castType;
            cast->Arg = ParseExpr();
            Expect(Tok::RParen);
            return Fold(std::move(cast));
        }
        if (TExprPtr e = RegistryName(name, t, nullptr)) return e;
        for (const auto& lib : S.Libraries()) {
            // Unit.Name looks in that one library, which reaches a name hidden by another library.
            if (lib->Name().compare(name, Qt::CaseInsensitive) == 0 && Peek().Kind == Tok::Dot) {
                Next();
                const TToken& mt = Peek();
                const QString member = ExpectIdent();
                if (TExprPtr e = RegistryName(member, mt, lib.get())) return e;
                Error(QStringLiteral("Undeclared identifier: '%1'").arg(member), mt);
            }
        }
        return ScriptCall(nullptr, t);   // a routine declared further down, or an error when bound
    }

    // A routine, constant or class of the scripter (lib null) or of one library.
    TExprPtr RegistryName(const QString& name, const TToken& t, const TatLibrary* lib)
    {
        // Looks for the name as a routine, then a constant, then a class, in one library before it
        // goes on to the next. Null means that none has it, and nothing was consumed.
        std::vector<const TatLibrary*> libs;
        if (lib) libs.push_back(lib);
        else {
            // The scripter's own names first, then the libraries, the one added last first.
            libs.push_back(&S.Globals());
            for (auto l = S.Libraries().rbegin(); l != S.Libraries().rend(); ++l) libs.push_back(l->get());
        }
        for (const TatLibrary* l : libs) {
            if (const TatRoutine* r = l->FindRoutine(name)) {
                auto call = std::unique_ptr<TCallNative>(At(new TCallNative, t));
                call->Routine = r;
                // The parentheses may be missing, as Pascal allows for calls without arguments.
                if (Accept(Tok::LParen)) call->Args = ParseArgs(Tok::RParen);
                call->ArrayCopy = Is(r->Name, "Copy") && l == &S.SystemLibrary();
                // Copy of a dynamic array is a dynamic array of the same type (its rows still shared).
                if (Is(r->Name, "Copy") && !call->Args.empty() && call->Args[0]->Shape && call->Args[0]->Shape->Shared)
                    call->Shape = call->Args[0]->Shape;
                const auto n = static_cast<int>(call->Args.size());
                // A negative ArgCount switches the check off. Otherwise a routine with 3
                // arguments, 1 of them optional, takes 2 or 3.
                if (r->ArgCount >= 0 && (n > r->ArgCount || n < r->ArgCount - r->OptionalCount))
                    Error(QStringLiteral("Wrong number of arguments for '%1'").arg(r->Name), t);
                for (int i = 0; i < n; ++i)
                    if (r->IsByRef(i) && !r->ByRefCheckedAfterCall && !call->Args[static_cast<size_t>(i)]->IsLValue())
                        Error(QStringLiteral("Method expects argument %1 as variable reference").arg(i), t);
                return call;
            }
            if (const Variant* v = l->FindConstant(name)) return TExprPtr(At(new TConst(TScriptValue::FromVariant(*v)), t));
            if (const TatScriptClass* c = l->FindClass(name)) {
                // TFoo(x): a typecast to the class, unchecked as in Pascal.
                if (Accept(Tok::LParen)) {
                    TExprPtr e = ParseExpr();
                    Expect(Tok::RParen);
                    return e;
                }
                // Without parentheses the class itself is the value, which lets ParsePostfix go on
                // to a constructor or class method after the dot.
                return TExprPtr(At(new TConst(TScriptValue(c->Ref())), t));
            }
        }
        return nullptr;
    }

    // f(...) of a procedural variable; its arguments are checked against the routine it holds as the call runs.
    TExprPtr IndirectCall(TExprPtr target, const TToken& t)
    {
        auto call = std::unique_ptr<TCallIndirect>(At(new TCallIndirect, t));
        call->Target = std::move(target);
        if (Accept(Tok::LParen)) call->Args = ParseArgs(Tok::RParen);
        return call;
    }

    TExprPtr ScriptCall(const TScriptRoutine* r, const TToken& t)
    {
        auto call = std::unique_ptr<TCallScript>(At(new TCallScript, t));
        call->Name = t.Text;
        call->Routine = r;
        // Nested routines need the frame of the routine they were declared in. For one of level 2
        // that is 0 hops from the routine around it, whose frame is the current one, and 1 hop
        // when it calls itself.
        if (r && r->Level > 1) call->Hops = Level() - (r->Level - 1);
        if (Accept(Tok::LParen)) call->Args = ParseArgs(Tok::RParen);
        // A routine already known is checked at once, against the parameters read so far; an
        // unknown one waits for BindFixups.
        if (r) CheckScriptArgs(*r, call->Args, t.Line, t.Col);
        else Fixups.push_back(TFixup{call.get(), t.Text, t.Line, t.Col});
        return call;
    }

    TExprPtr IntrinsicCall(const TIntrinsicName& in, const TToken& t)
    {
        auto call = std::unique_ptr<TIntrinsic>(At(new TIntrinsic, t));
        call->Kind = in.Kind;
        // The parenthesis is required even where Pascal programs might omit it, since each
        // intrinsic has at least one argument.
        Expect(Tok::LParen);
        // High(Integer), Low(Char): the bounds of a simple type.
        if ((in.Kind == TIntrinsicKind::High || in.Kind == TIntrinsicKind::Low) && Peek().Kind == Tok::Ident
            && Peek(1).Kind == Tok::RParen && !FindSym(Peek().Text)) {
            TSlotType type;
            TScriptValue bound;
            // Tried only if the name is no variable of the script. When the type has no bounds
            // nothing was consumed, and the arguments are read as usual.
            if (SlotTypeByName(Peek().Text, type) && TypeBounds(type, in.Kind == TIntrinsicKind::High, bound)) {
                Next();
                Next();
                return TExprPtr(At(new TConst(bound), t));
            }
        }
        // Include and Exclude check the element against what a declared set may hold.
        if ((in.Kind == TIntrinsicKind::Include || in.Kind == TIntrinsicKind::Exclude) && Peek().Kind == Tok::Ident
            && Peek(1).Kind == Tok::Comma) {
            // Needs a plain variable as the first argument; for a field or an element of an array
            // the range is not passed on.
            if (const TSym* set = FindSym(Peek().Text); set && set->Type == TSlotType::Set) call->Elements = set->Elements;
        }
        call->Args = ParseArgs(Tok::RParen);
        const auto n = static_cast<int>(call->Args.size());
        if (n < in.MinArgs || n > in.MaxArgs)
            Error(QStringLiteral("Wrong number of arguments for '%1'").arg(QLatin1String(in.Name)), t);
        // The count was checked before, and each intrinsic has a minimum of 1, so the first
        // argument exists.
        if (in.NeedsVariable && !call->Args[0]->IsLValue())
            Error(QStringLiteral("Variable required for '%1'").arg(QLatin1String(in.Name)), t);
        // Low, High and Length of a static array are its declared bounds.
        const TArrayType* shape = n == 1 ? call->Args[0]->Shape.get() : nullptr;
        if (shape && shape->Static) {
            TScriptValue bound;
            // Gives the bound back in the form of the index type. For array['a'..'e'] the lower
            // bound is 97 and the length 5, so High is 101 and comes out as 'e'.
            auto ordinal = [&](int64_t v) {
                if (shape->IndexType == TSlotType::Char) return TScriptValue(QString(QChar(static_cast<char16_t>(v))));
                if (shape->IndexType == TSlotType::Boolean) return TScriptValue(v != 0);
                return IntValue(v);
            };
            if (in.Kind == TIntrinsicKind::Low) bound = ordinal(shape->Lo);
            else if (in.Kind == TIntrinsicKind::High) bound = ordinal(shape->Lo + shape->Length - 1);
            else if (in.Kind == TIntrinsicKind::Length) bound = TScriptValue(shape->Length);
            // Replaces the whole call by a constant, so the argument is not evaluated. Other
            // intrinsics leave bound Empty and go on.
            if (!bound.IsEmpty()) return TExprPtr(At(new TConst(bound), t));
        }
        if ((in.Kind == TIntrinsicKind::Length || in.Kind == TIntrinsicKind::Ord) && n == 1) {
            // Notes an element of a plain variable whose type has no declared array levels, such
            // as Length(a[i]) for a Variant a. The pointer refers to a node that Args owns and
            // lives as long as the call.
            if (auto* x = dynamic_cast<const TIndex*>(call->Args[0].get()); x && x->FrameSlot >= 0 && x->Levels.empty())
                call->Indexed = x;
        }
        return call;
    }
};

}  // namespace

namespace {

// The common path of both entry points. The program returned is ready to run; if reading fails,
// the exception leaves and the unfinished program is released.
std::shared_ptr<TProgram> CompileFrom(TatPascalScripter& scripter, const QString& source, std::vector<TToken>* tokens)
{
    auto program = std::make_shared<TProgram>();
    program->Source = source;
    // Declared outside the try block, because the handler below still needs the parser for its
    // position.
    TParser parser(scripter, *program);
    if (tokens) parser.Preset(std::move(*tokens));
    try {
        parser.ParseProgram(source);
    } catch (const EScriptError&) {
        // Already has a line and column, so it passes unchanged; it must be caught ahead of the
        // general handler, which would replace its position.
        throw;
    } catch (const Exception& e) {
        // A native error while reading (a declared constant that does not convert to its type): a
        // compile error where the reading stopped.
        parser.FailHere(e.Message());
    }
    // Comes after the parse, when the number of globals and their start values are final.
    program->InitGlobals();
    return program;
}

}  // namespace

std::shared_ptr<TProgram> CompilePascal(TatPascalScripter& scripter, const QString& source)
{
    return CompileFrom(scripter, source, nullptr);
}

// The source is kept with the program even though the tokens are read in its place; positions in
// the tokens are expected to refer to it.
std::shared_ptr<TProgram> CompilePascalTokens(TatPascalScripter& scripter, const QString& source, std::vector<TToken> tokens)
{
    return CompileFrom(scripter, source, &tokens);
}

}  // namespace brs::script
