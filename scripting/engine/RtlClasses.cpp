// The library Classes: TObject, TPersistent and the string lists scripts make (items as the default
// property, Count, Text, CommaText, DelimitedText with Delimiter, Names, Values, Sorted, IndexOf, Sort,
// LoadFromFile, SaveToFile, LoadFromStream and SaveToStream as UTF-8 text), then the lists, collections
// and streams.
#include "RtlStreams.h"
#include "ScriptOps.h"
#include "ScriptTree.h"

#include "foundation/objects/Classes.h"

#include <QFile>
#include <QSaveFile>

namespace brs::script {

// A string list with the state only scripts use: keeping itself sorted and its delimiter.
// Its lines count against the run's memory budget.
class TScriptStringList : public TStringList {
    BRS_CLASS(TScriptStringList, TStringList)
public:
    bool FSorted = false;
    QChar FDelimiter = QLatin1Char(',');
    TScriptMemoryCharge FCharge;

    static int64_t LineBytes(const QString& s) { return static_cast<int64_t>(s.size()) * 2 + 40; }
    void Recount()
    {
        int64_t bytes = 0;
        for (const QString& s : FList) bytes += LineBytes(s);
        FCharge.Set(bytes);
    }

    int Add(const QString& s) override
    {
        if (!FSorted) return TStringList::Add(s);
        const auto at = std::lower_bound(FList.begin(), FList.end(), s,
                                         [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        const int index = static_cast<int>(at - FList.begin());
        FList.insert(index, s);
        return index;
    }

    void Sort()
    {
        std::stable_sort(FList.begin(), FList.end(),
                         [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    }
};

BRS_PUBLISHED(TScriptStringList)

namespace {

TStrings& List(TatCall& c) { return *static_cast<TStrings*>(c.Object()); }
// A list the script made (counted), or none for the program's lists.
TScriptStringList* Counted(TatCall& c) { return dynamic_cast<TScriptStringList*>(c.Object()); }

// A change of one line: its bytes counted before it is made.
template <class Change>
void LineChange(TatCall& c, int64_t bytes, Change change)
{
    TScriptStringList* l = Counted(c);
    if (l) l->FCharge.Change(bytes);
    try {
        change();
    } catch (...) {
        if (l) l->FCharge.Change(-bytes);
        throw;
    }
}

// A change of many lines: counted again once made (past the budget the run ends and frees the list).
TatNativeProc Recounted(void (*proc)(TatCall&))
{
    return [proc](TatCall& c) {
        proc(c);
        if (TScriptStringList* l = Counted(c)) l->Recount();
    };
}

int64_t LineBytesAt(TatCall& c, int index)
{
    const TStrings& l = List(c);
    return index >= 0 && index < l.Count() ? TScriptStringList::LineBytes(l[index]) : 0;
}

TScriptStringList* Own(TatCall& c)
{
    auto* l = dynamic_cast<TScriptStringList*>(c.Object());
    if (!l) throw Exception(QStringLiteral("Not a string list made by a script"));
    return l;
}

QString NameOf(const QString& line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.left(eq);
}

void SetUtf8Text(TStrings& list, const QByteArray& bytes)
{
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    list.SetText(text);
}

void LoadFromFile(TatCall& c)
{
    QFile f;
    OpenRegularFileForReading(f, S(c, 0));
    // UTF-8 never takes fewer bytes than UTF-16 takes characters: the text fits the string cap.
    QByteArray bytes;
    if (!ReadAllBounded(f, MaxScriptString, bytes)) throw Exception(QStringLiteral("Out of memory: string too long"));
    SetUtf8Text(List(c), bytes);
}

// From the stream's position to its end.
void LoadFromStream(TatCall& c) { SetUtf8Text(List(c), StreamArg(c, 0).ReadToEnd()); }

// At the stream's position.
void SaveToStream(TatCall& c)
{
    const QByteArray bytes = List(c).Text().toUtf8();
    StreamArg(c, 0).WriteBuffer(bytes.constData(), bytes.size());
}

// Written through a temporary file, so a failed save leaves the old file whole.
void SaveToFile(TatCall& c)
{
    QSaveFile f(S(c, 0));
    if (!f.open(QIODevice::WriteOnly) || f.write(List(c).Text().toUtf8()) < 0 || !f.commit())
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(S(c, 0), f.errorString()));
}

// An index error of a string list is an EStringListError.
TatNativeProc ListIndexed(void (*proc)(TatCall&))
{
    return [proc](TatCall& c) {
        try {
            proc(c);
        } catch (const EListError& e) {
            throw EScriptClassedError(QStringLiteral("EStringListError"), e.Message());
        }
    };
}

void DefineStrings(TatScriptClass& cls, bool files)
{
    cls.DefineMethod(QStringLiteral("Add"), 1, true, [](TatCall& c) {
        const QString s = S(c, 0);
        LineChange(c, TScriptStringList::LineBytes(s), [&] { c.Result = List(c).Add(s); });
    });
    cls.DefineMethod(QStringLiteral("Insert"), 2, false, ListIndexed([](TatCall& c) {
        const QString s = S(c, 1);
        LineChange(c, TScriptStringList::LineBytes(s), [&] { List(c).Insert(I(c, 0), s); });
    }));
    cls.DefineMethod(QStringLiteral("Delete"), 1, false, ListIndexed([](TatCall& c) {
        LineChange(c, -LineBytesAt(c, I(c, 0)), [&] { List(c).Delete(I(c, 0)); });
    }));
    cls.DefineMethod(QStringLiteral("Clear"), 0, false, Recounted([](TatCall& c) { List(c).Clear(); }));
    cls.DefineMethod(QStringLiteral("IndexOf"), 1, true, [](TatCall& c) { c.Result = List(c).IndexOf(S(c, 0)); });
    cls.DefineMethod(QStringLiteral("IndexOfName"), 1, true, [](TatCall& c) {
        const QStringList& l = List(c).List();
        c.Result = -1;
        for (int i = 0; i < l.size(); ++i)
            if (NameOf(l[i]).compare(S(c, 0), Qt::CaseInsensitive) == 0) { c.Result = i; break; }
    });
    cls.DefineMethod(QStringLiteral("LoadFromStream"), 1, false, Recounted(LoadFromStream));
    cls.DefineMethod(QStringLiteral("SaveToStream"), 1, false, SaveToStream);
    if (files) {
        cls.DefineMethod(QStringLiteral("LoadFromFile"), 1, false, Recounted(LoadFromFile));
        cls.DefineMethod(QStringLiteral("SaveToFile"), 1, false, SaveToFile);
    }
    // Count and Strings read in loops: direct getters as well.
    cls.DefineProp(QStringLiteral("Count"), 0, [](TatCall& c) { c.Result = List(c).Count(); }).DirectGetter =
        [](TPersistent& list, const int64_t*, TScriptValue& result) { result.AssignInt(static_cast<TStrings&>(list).Count()); };
    TatProperty& strings = cls.DefineProp(QStringLiteral("Strings"), 1,
                                          ListIndexed([](TatCall& c) { c.Result = TextValue(List(c).Get(I(c, 0))); }),
                                          ListIndexed([](TatCall& c) {
                                              const QString s = S(c, 1);
                                              LineChange(c, TScriptStringList::LineBytes(s) - LineBytesAt(c, I(c, 0)),
                                                         [&] { List(c).Put(I(c, 0), s); });
                                          }));
    strings.DirectGetter = StringListLine;
    cls.SetDefaultProperty(QStringLiteral("Strings"));
    cls.DefineProp(QStringLiteral("Text"), 0, [](TatCall& c) { c.Result = List(c).Text(); },
                   Recounted([](TatCall& c) { List(c).SetText(S(c, 0)); }));
    cls.DefineProp(QStringLiteral("CommaText"), 0, [](TatCall& c) { c.Result = List(c).CommaText(); },
                   Recounted([](TatCall& c) { List(c).SetCommaText(S(c, 0)); }));
    cls.DefineProp(QStringLiteral("Names"), 1, ListIndexed([](TatCall& c) { c.Result = TextValue(NameOf(List(c).Get(I(c, 0)))); }));
    cls.DefineProp(QStringLiteral("Values"), 1, [](TatCall& c) { c.Result = List(c).Values(S(c, 0)); },
                   Recounted([](TatCall& c) { List(c).SetValues(S(c, 0), S(c, 1)); }));
}

void DefineStringList(TatScriptClass& cls)
{
    cls.DefineMethod(QStringLiteral("Create"), 0, true, [](TatCall& c) {
        c.Result = Variant(static_cast<TPersistent*>(new TScriptStringList));
    }, true);
    cls.DefineMethod(QStringLiteral("Sort"), 0, false, [](TatCall& c) { Own(c)->Sort(); });
    cls.DefineProp(QStringLiteral("Sorted"), 0, [](TatCall& c) { c.Result = Own(c)->FSorted; },
                   [](TatCall& c) {
                       Own(c)->FSorted = c.Value().ToBool();
                       if (Own(c)->FSorted) Own(c)->Sort();
                   });
    cls.DefineProp(QStringLiteral("Delimiter"), 0, [](TatCall& c) { c.Result = QString(Own(c)->FDelimiter); },
                   [](TatCall& c) {
                       const QString d = c.Value().ToString();
                       if (d.size() != 1) throw EConvertError(QStringLiteral("Delimiter must be one character"));
                       Own(c)->FDelimiter = d[0];
                   });
    cls.DefineProp(QStringLiteral("DelimitedText"), 0,
                   [](TatCall& c) { c.Result = ToCommaText(List(c).List(), Own(c)->FDelimiter); },
                   Recounted([](TatCall& c) {
                       TScriptStringList* l = Own(c);
                       l->Clear();
                       for (const QString& s : FromCommaText(c.Value().ToString(), l->FDelimiter)) l->Add(s);
                   }));
}

}  // namespace

void InstallClasses(TatLibrary& lib, bool files)
{
    TatScriptClass& object = lib.DefineClass(QStringLiteral("TObject"));
    TatScriptClass& persistent = lib.DefineClass(QStringLiteral("TPersistent"), &object);
    TatScriptClass& strings = lib.DefineClass(QStringLiteral("TStrings"), &persistent, &TStrings::StaticClass());
    DefineStrings(strings, files);
    TatScriptClass& stringList = lib.DefineClass(QStringLiteral("TStringList"), &strings, &TScriptStringList::StaticClass());
    DefineStringList(stringList);
    stringList.SetFreedWithScripter(true);
    InstallLists(lib, object, persistent);
    InstallStreams(lib, object, files);
}

// The line at index (as the list's Get takes it), in place; an index out of range is an EStringListError.
const QString* StringListLineText(TPersistent& list, const int64_t* index)
{
    const auto& lines = static_cast<const TStrings&>(list);
    const int i = static_cast<int>(index[0]);
    if (i < 0 || i >= lines.Count()) {
        try {
            lines.Get(i);   // raises the list's own error
        } catch (const EListError& e) {
            throw EScriptClassedError(QStringLiteral("EStringListError"), e.Message());
        }
    }
    return &lines.List()[i];
}

void StringListLine(TPersistent& list, const int64_t* index, TScriptValue& result)
{
    result = TScriptValue(*StringListLineText(list, index));
}

}  // namespace brs::script
