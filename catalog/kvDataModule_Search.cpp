// The catalogue's counts and searches: the items of a rating, labels found by a comparison of their names,
// the search on words in descriptions, names and file names within a period, and the search on the stored XMP
// values. Every statement is fixed: values, like patterns and lists are bound, the comparisons come from one
// table.
//
// TKVDM's counts and searches: CountRating, FindPropsByName (the twelve comparison codes from one table; without a
// parent among all labels up to a limit, with one child by child in name order), EnumPhotosSearchDesc (words as
// one bound JSON array of literal like patterns, blank words passed over, a period as bound day numbers; answers
// all matching rows), EnumPhotosSearchXMP (conditions as one JSON array in "or" groups of "and" conditions;
// unknown codes and unlinked chains refused), QuoteSQLText.
#include "kvDataModule.h"
#include "kvOperation.h"
#include "kvSqlite.h"
#include "uCatalog.h"

#include "foundation/planning/uPeriods.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace brs {

namespace {

// The comparison kinds of the statements' COMPARE (kvStatements.cpp).
enum TCompareKind { ckEqual, ckNotEqual, ckLike, ckNotLike, ckGreater, ckLess, ckGreaterOrEqual, ckLessOrEqual };

struct TComparison {
    TCompareKind Kind;
    const char* Prefix;  // around the value of a like pattern
    const char* Suffix;
};

// By code: equals, not equals, contains, does not contain, starts with, does not start with, ends with, does not
// end with, greater, smaller, greater or equal, smaller or equal.
constexpr TComparison Comparisons[LabelNameComparisonCount] = {
    {ckEqual, "", ""},   {ckNotEqual, "", ""}, {ckLike, "%", "%"},   {ckNotLike, "%", "%"},
    {ckLike, "", "%"},   {ckNotLike, "", "%"}, {ckLike, "%", ""},    {ckNotLike, "%", ""},
    {ckGreater, "", ""}, {ckLess, "", ""},     {ckGreaterOrEqual, "", ""}, {ckLessOrEqual, "", ""},
};

bool ValidComparison(int Code) { return Code >= 0 && Code < LabelNameComparisonCount; }

// The kind and the operand (the value, or the like pattern made from it) of a comparison code.
struct TOperand {
    int Kind;
    QString Value;
};

TOperand OperandOf(int Code, const QString& Value)
{
    const TComparison& comparison = Comparisons[Code];
    const bool like = comparison.Kind == ckLike || comparison.Kind == ckNotLike;
    return {comparison.Kind, like ? LikePattern(comparison.Prefix, Value, comparison.Suffix) : Value};
}

// The period a search binds: its first and last day as day numbers (the start of each day, as BETWEEN reads
// them). A period of one moment at the start of a day covers that whole day, as the catalogue model widens it.
Statement& BindPeriod(Statement& Query, bool Use, const TPeriod* Period)
{
    if (!Use || !Period) return Query.Bind("ADates", qint64(0)).Bind("AFromDay", 0.0).Bind("AToDay", 0.0);
    const TDateTime from = Period->FromMoment();
    const TDateTime to = Period->ToMoment();
    const bool oneDay = from == to && TimeOfMoment(from) == 0;
    return Query.Bind("ADates", qint64(1))
        .Bind("AFromDay", DayOfMoment(from))
        .Bind("AToDay", DayOfMoment(to) + (oneDay ? 1.0 : 0.0));
}

QString CompactJson(const QJsonArray& Array) { return QString::fromUtf8(QJsonDocument(Array).toJson(QJsonDocument::Compact)); }

}  // namespace

QString TKVDM::QuoteSQLText(const QString& Text)
{
    QString quoted = Text;
    return quoted.replace(QLatin1Char('\''), QLatin1String("''"));
}

int TKVDM::CountRating(int Rating)
{
    RequireCatalogue();
    return FirstCount(FDb->Named("Count.Rating").Bind("ARating", qint64(Rating)), "NrCount");
}

bool TKVDM::FindPropsByName(const QString& ParentGUID, const QString& Name, TCatalogItemProps* Props,
                            bool Descendants, int Code, int Maximum)
{
    RequireCatalogue();
    RequireObject(Props, "label list");
    if (!ValidComparison(Code))
        throw ECatalogError(QStringLiteral("%1 is no comparison of label names (0 to 11)").arg(Code));
    const TOperand operand = OperandOf(Code, Name);
    const auto full = [&] { return Maximum > 0 && Props->Count() >= Maximum; };
    bool read = false;
    // Each row into the label of its GUID in the collection (a new one when there is none), until it is full.
    const auto readRows = [&](Statement& Rows) {
        StatementScope scope(Rows);
        while (!full() && Rows.Step()) {
            const QString guid = Rows.Text("GUID");
            TCatalogItemProp* prop = Props->FindPropByGUID(guid, false);
            if (!prop) {
                prop = Props->Add();
                prop->SetGUID(guid);
            }
            ReadPropFromRow(prop, Rows);
            read = true;
        }
    };
    if (ParentGUID.isEmpty()) {
        readRows(FDb->Named("Label.FindByName")
                     .Bind("AKind", qint64(operand.Kind))
                     .Bind("AValue", operand.Value)
                     .Bind("ALimit", qint64(Maximum > 0 ? Maximum : -1)));
        return read;
    }
    for (const QString& child : ColumnTexts(FDb->Named("dsPropParentGUID").Bind("AParentGUID", ParentGUID), "GUID")) {
        if (full()) break;
        readRows(FDb->Named("Label.FindByNameBelow")
                     .Bind("APropGUID", child)
                     .Bind("ADescendants", qint64(Descendants ? 1 : 0))
                     .Bind("AParentGUID", ParentGUID)
                     .Bind("AKind", qint64(operand.Kind))
                     .Bind("AValue", operand.Value)
                     .Bind("ALimit", qint64(-1)));
    }
    return read;
}

// ---- The searches ------------------------------------------------------------------------------------------

// Each row of a search whose GUID the list does not hold becomes a new item; adding stops once an item added
// leaves the list with Maximum items or more (negative: no maximum). The rows are counted to the end.
static int AddSearchRows(TKVDM& Module, Statement& Rows, TCatalogItems* Items, bool Light, int Maximum)
{
    StatementScope scope(Rows);
    // The searches name each item once (its GUID is the key of its row): the GUIDs are only looked up to pass
    // over the items the list held before.
    const bool merge = Items->Count() > 0;
    QHash<QString, TCatalogItem*> listed = merge ? ItemsByGUID(Items) : QHash<QString, TCatalogItem*>();
    bool adding = true;
    int count = 0;
    while (Rows.Step()) {
        ++count;
        if (!adding) continue;
        TCatalogItem* item = nullptr;
        if (merge) {
            TCatalogItem*& slot = listed[Rows.Text("GUID")];
            if (slot) continue;
            item = slot = Items->Add();
        } else {
            item = Items->Add();
        }
        Module.ReadItemFromRow(item, Rows, Light);
        if (Maximum >= 0 && Items->Count() >= Maximum) adding = false;
    }
    return count;
}

int TKVDM::EnumPhotosSearchDesc(const TStrings* Words, TCatalogItems* Items, bool Descriptions, bool Names,
                                bool Dates, TPeriod* Period, bool FileNames, bool Light, int Maximum)
{
    RequireCatalogue();
    RequireObject(Items, "item list");
    QJsonArray patterns;
    if (Words)
        for (const QString& word : Words->List())
            if (!word.trimmed().isEmpty()) patterns.append(LikePattern("%", word, "%"));
    // A flag without a word to look for adds no condition.
    const bool any = !patterns.isEmpty();
    Statement& rows = FDb->Named("Search.Description")
                          .Bind("APatterns", CompactJson(patterns))
                          .Bind("AFiles", qint64(FileNames && any ? 1 : 0))
                          .Bind("ADescriptions", qint64(Descriptions && any ? 1 : 0))
                          .Bind("ANames", qint64(Names && any ? 1 : 0));
    BindPeriod(rows, Dates, Period);
    return AddSearchRows(*this, rows, Items, Light, Maximum);
}

void TKVDM::EnumPhotosSearchXMP(const TXMPSearchConditions& Search, TCatalogItems* Items, bool UsePeriod,
                                TPeriod* Period, bool Light)
{
    RequireCatalogue();
    RequireObject(Items, "item list");
    if (Search.empty()) return;
    // The conditions in groups joined by "or", the conditions of a group joined by "and".
    QJsonArray conditions;
    int group = 0;
    for (size_t i = 0; i < Search.size(); ++i) {
        const TXMPSearchCondition& condition = Search[i];
        if (!ValidComparison(condition.Operator))
            throw ECatalogError(QStringLiteral("The XMP search condition %1 (%2) has the comparison %3, which is none "
                                               "of 0 to 11")
                                    .arg(i + 1)
                                    .arg(condition.PropertyName)
                                    .arg(condition.Operator));
        const bool last = i + 1 == Search.size();
        if (!last && condition.Link != XMPLinkAnd && condition.Link != XMPLinkOr)
            throw ECatalogError(QStringLiteral("The XMP search condition %1 (%2) is followed by another but not linked "
                                               "to it by \"and\" or \"or\"")
                                    .arg(i + 1)
                                    .arg(condition.PropertyName));
        const TOperand operand = OperandOf(condition.Operator, condition.Value);
        conditions.append(QJsonArray{group, operand.Kind, condition.PropertyName, operand.Value});
        if (!last && condition.Link == XMPLinkOr) ++group;
    }
    Statement& rows = FDb->Named("Search.XMP").Bind("AConditions", CompactJson(conditions));
    BindPeriod(rows, UsePeriod, Period);
    AddSearchRows(*this, rows, Items, Light, -1);
}

}  // namespace brs
