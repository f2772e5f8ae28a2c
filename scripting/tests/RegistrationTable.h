// A library's registration against a table transcribed by hand, one line per entry:
//   C <lib> <class> <parent>                  a class of the library with its own members (M and P lines)
//   T <lib> <class> <parent>                  a class the library names whose members another library gives
//   M <class> <name> <args> <result> [^] [*i,j]   a method (^ class method, * by-reference indexes)
//   P <class> <name> <kind> <ro|rw|wo> <indexes>  a property
//   R <lib> <name> <args> <result> [*i,j]     a unit routine
//   U <lib> <name> <kind> <ro|rw>             a unit property
//   K <lib> <name> <value>                    a constant (i: integer, s: text, f: float)
//   G <lib> <name> <name> ...                 enumeration constants: 0, 1, 2 ... in the order given
//   A <event type>                            an event adapter (signatures are checked by the caller)
//   # ...                                     a remark
// Results and kinds: none, integer, variant, enumeration, object:<class>.
#pragma once

#include "scripting/engine/PascalScripter.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <map>
#include <set>
#include <string>

namespace brs::script::test {

inline QString KindText(const QString& kind) { return QString(kind).replace(QLatin1Char(' '), QLatin1Char(':')); }

inline QString MaskText(uint64_t mask)
{
    QStringList list;
    for (int i = 0; i < 64; ++i)
        if ((mask >> i) & 1U) list << QString::number(i);
    return list.isEmpty() ? QString() : QLatin1Char('*') + list.join(QLatin1Char(','));
}

inline QString ValueText(const Variant& v)
{
    if (v.IsStr()) return QLatin1Char('s') + v.ToString();
    if (v.VarType() == varDouble) return QLatin1Char('f') + QString::number(v.ToDouble(), 'g', 15);
    return QLatin1Char('i') + QString::number(v.ToInt64());
}

// The entries one set has and the other lacks, both ways ("" when equal).
inline std::string Difference(const std::set<QString>& got, const std::set<QString>& want)
{
    QStringList extra, missing;
    for (const QString& g : got)
        if (!want.count(g)) extra << g;
    for (const QString& w : want)
        if (!got.count(w)) missing << w;
    if (extra.isEmpty() && missing.isEmpty()) return {};
    return QStringLiteral("registered, not in the table: [%1]\n  in the table, not registered: [%2]")
        .arg(extra.join(QStringLiteral("; ")), missing.join(QStringLiteral("; ")))
        .toStdString();
}

// Expects the scripter's registration of the libraries to equal the table both ways: each library's
// routines, unit properties and constants, and each class's parent and own members (the members named
// "Class.Member" in notInTable aside). Answers the event adapters the table names.
inline std::set<QString> ExpectRegistrationEqualsTable(TatPascalScripter& s, const char* table, const QStringList& libraries,
                                                       const std::set<QString>& notInTable)
{
    std::map<QString, std::set<QString>> wantClasses, wantMembers, wantRoutines, wantConstants;
    std::set<QString> adapters;
    std::map<QString, QString> wantParent, typeParent;
    for (const QString& raw : QString::fromLatin1(table).split(QLatin1Char('\n'))) {
        const QStringList f = raw.split(QLatin1Char(' '));
        if (raw.isEmpty() || raw.startsWith(QLatin1Char('#'))) continue;
        const QString tag = f[0];
        if (tag == QLatin1String("C")) {
            wantClasses[f[1]].insert(f[2]);
            wantMembers[f[2]];
            wantParent[f[2]] = f[3];
        } else if (tag == QLatin1String("T")) {
            wantClasses[f[1]].insert(f[2]);
            typeParent[f[2]] = f[3];
        } else if (tag == QLatin1String("M")) {
            wantMembers[f[1]].insert(QStringLiteral("M %1 %2 %3%4%5").arg(f[2], f[3], f[4], f.contains(QStringLiteral("^")) ? QStringLiteral(" ^") : QString(),
                                                                            f.last().startsWith(QLatin1Char('*')) ? QLatin1Char(' ') + f.last() : QString()));
        } else if (tag == QLatin1String("P")) {
            wantMembers[f[1]].insert(QStringLiteral("P %1 %2 %3 %4").arg(f[2], f[3], f[4], f[5]));
        } else if (tag == QLatin1String("R")) {
            wantRoutines[f[1]].insert(QStringLiteral("R %1 %2 %3%4").arg(f[2], f[3], f[4],
                                                                           f.last().startsWith(QLatin1Char('*')) ? QLatin1Char(' ') + f.last() : QString()));
        } else if (tag == QLatin1String("U")) {
            wantRoutines[f[1]].insert(QStringLiteral("U %1 %2 %3").arg(f[2], f[3], f[4]));
        } else if (tag == QLatin1String("K")) {
            QString value = raw.section(QLatin1Char(' '), 3);
            if (value.startsWith(QLatin1Char('f'))) value = QLatin1Char('f') + QString::number(value.mid(1).toDouble(), 'g', 15);
            wantConstants[f[1]].insert(f[2] + QLatin1Char(' ') + value);
        } else if (tag == QLatin1String("G")) {
            for (int i = 2; i < f.size(); ++i) wantConstants[f[1]].insert(QStringLiteral("%1 i%2").arg(f[i]).arg(i - 2));
        } else if (tag == QLatin1String("A")) {
            adapters.insert(f[1]);
        }
    }
    // Libraries: routines, unit properties and constants.
    for (const QString& libName : libraries) {
        SCOPED_TRACE(libName.toStdString());
        const TatLibrary* lib = nullptr;
        for (const auto& l : s.Libraries())
            if (l->Name() == libName) lib = l.get();
        if (!lib) {
            ADD_FAILURE() << "library missing";
            continue;
        }
        std::set<QString> routines, constants, classes;
        for (const TatRoutine* r : lib->Routines()) {
            if (r->ArgCount == 0 && r->HasResult && (r->Setter || !r->ByRefMask) && wantRoutines[libName].count(QStringLiteral("U %1 %2 %3").arg(r->Name, KindText(r->ResultKind), r->Setter ? QStringLiteral("rw") : QStringLiteral("ro"))))
                routines.insert(QStringLiteral("U %1 %2 %3").arg(r->Name, KindText(r->ResultKind), r->Setter ? QStringLiteral("rw") : QStringLiteral("ro")));
            else
                routines.insert(QStringLiteral("R %1 %2 %3%4").arg(r->Name).arg(r->ArgCount).arg(KindText(r->ResultKind),
                                                                                   r->ByRefMask ? QLatin1Char(' ') + MaskText(r->ByRefMask) : QString()));
        }
        EXPECT_EQ(Difference(routines, wantRoutines[libName]), "");
        for (const QString& c : lib->ConstantNames()) constants.insert(c + QLatin1Char(' ') + ValueText(*lib->FindConstant(c)));
        EXPECT_EQ(Difference(constants, wantConstants[libName]), "");
        // Every class of the table is the library's (the library may also name classes of others as parents).
        for (const QString& c : wantClasses[libName]) EXPECT_NE(lib->FindClass(c), nullptr) << c.toStdString();
    }
    // Classes: parents and own members.
    for (const auto& [className, want] : wantMembers) {
        SCOPED_TRACE(className.toStdString());
        const TatScriptClass* cls = s.FindClass(className);
        if (!cls) {
            ADD_FAILURE() << "class missing";
            continue;
        }
        const QString parent = wantParent[className];
        EXPECT_EQ(cls->Parent() ? cls->Parent()->Name() : QStringLiteral("-"), parent);
        std::set<QString> got;
        for (const TatRoutine* m : cls->OwnMethods()) {
            if (notInTable.count(className + QLatin1Char('.') + m->Name)) continue;
            got.insert(QStringLiteral("M %1 %2 %3%4%5").arg(m->Name).arg(m->ArgCount).arg(KindText(m->ResultKind),
                                                                   m->IsClassMethod ? QStringLiteral(" ^") : QString(),
                                                                   m->ByRefMask ? QLatin1Char(' ') + MaskText(m->ByRefMask) : QString()));
        }
        for (const TatProperty* p : cls->OwnProps()) {
            if (notInTable.count(className + QLatin1Char('.') + p->Name)) continue;
            got.insert(QStringLiteral("P %1 %2 %3 %4").arg(p->Name, KindText(p->Kind), p->Setter ? QStringLiteral("rw") : QStringLiteral("ro")).arg(p->IndexCount));
        }
        EXPECT_EQ(Difference(got, want), "");
    }
    for (const auto& [className, parent] : typeParent) {
        const TatScriptClass* cls = s.FindClass(className);
        if (!cls) {
            ADD_FAILURE() << className.toStdString() << " missing";
            continue;
        }
        EXPECT_EQ(cls->Parent() ? cls->Parent()->Name() : QStringLiteral("-"), parent) << className.toStdString();
    }
    return adapters;
}

}  // namespace brs::script::test
