// TXOMModel's XML export: the model's stored published properties as nested elements.
#include "ComponentStream.h"
#include "XOM.h"

#include <QDomDocument>
#include <algorithm>
#include <vector>

namespace brs {

namespace {

// Fills elements with objects; an object already being filled further up (a reference back) and objects
// nested deeper than streams allow are left empty.
class TXmlFiller {
public:
    explicit TXmlFiller(QDomDocument& Doc) : FDoc(Doc) {}

    void Fill(QDomElement& Element, TPersistent& Object)
    {
        if (FPath.size() >= static_cast<size_t>(MaxStreamNesting) ||
            std::find(FPath.begin(), FPath.end(), &Object) != FPath.end())
            return;
        FPath.push_back(&Object);
        for (const TPropInfo* prop : Object.ClassType().Properties())
            if (prop->HasRead() && prop->IsStored(Object)) AddProperty(Element, Object, *prop);
        if (auto* collection = dynamic_cast<TCollection*>(&Object)) AddItems(Element, *collection);
        FPath.pop_back();
    }

private:
    void AddProperty(QDomElement& Element, TPersistent& Object, const TPropInfo& Prop)
    {
        QDomElement child = FDoc.createElement(Prop.Name);
        Element.appendChild(child);
        if (Prop.Kind() != tkClass) {
            AddText(child, ValueText(Object, Prop));
            return;
        }
        TPersistent* value = GetObjectProp(Object, Prop);
        if (!value) return;
        if (auto* list = dynamic_cast<TStrings*>(value))
            AddText(child, list->Text());
        else
            Fill(child, *value);
    }

    void AddItems(QDomElement& Element, TCollection& Collection)
    {
        QDomElement items = FDoc.createElement(QStringLiteral("Items"));
        Element.appendChild(items);
        AddText(items, QStringLiteral("Items"));
        for (TCollectionItem* item : Collection.ItemList()) {
            QDomElement li = FDoc.createElement(QStringLiteral("li"));
            items.appendChild(li);
            Fill(li, *item);
        }
    }

    // Characters XML cannot hold in any form (control characters other than tab and line ends, as a
    // character property holding #0 gives) are left out.
    void AddText(QDomElement& Element, const QString& Text)
    {
        QString clean = Text;
        clean.removeIf([](QChar c) {
            const char16_t u = c.unicode();
            return (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF;
        });
        if (!clean.isEmpty()) Element.appendChild(FDoc.createTextNode(clean));
    }

    // Enumerations and sets by their names, numbers in the fixed "." format; methods have no text.
    static QString ValueText(const TPersistent& Object, const TPropInfo& Prop)
    {
        if (Prop.Kind() == tkMethod) return QString();
        return GetPropValue(Object, Prop).ToString();
    }

    QDomDocument& FDoc;
    std::vector<const TPersistent*> FPath;
};

}  // namespace

void TXOMModel::ToXML(TStrings& Strings)
{
    QDomDocument doc;
    doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"),
                                                    QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    QDomElement root = doc.createElement(ClassName());
    doc.appendChild(root);
    TXmlFiller(doc).Fill(root, *this);
    Strings.SetText(doc.toString(2));
}

void TXOMModel::AsXML(QString& Text)
{
    TStringList lines;
    ToXML(lines);
    Text = lines.Text();
}

}  // namespace brs
