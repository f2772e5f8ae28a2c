// The libraries XMLIntf and XMLDoc over Qt XML: documents read from a file or a text (LoadXMLDocument,
// LoadXMLData) or made empty (NewXMLDocument), their nodes with names, texts, attributes and children, and
// the document written back (XML, SaveToFile through a temporary file). A text that is not well-formed XML
// is an EDOMParseError naming the line and column. The node and list objects a script gets go with the run.
#include "PascalScripter.h"
#include "RuntimeTable.h"
#include "ScriptOps.h"

#include "foundation/objects/Classes.h"
#include "foundation/system/omPublic_File.h"

#include <QDomDocument>
#include <QFile>

namespace brs::script {

// QDomDocument and QDomNode are handles to shared data: copying one does not copy the tree. A
// change made through a node object therefore shows in the document it came from.
class TScriptXmlDocument : public TPersistent {
    BRS_CLASS(TScriptXmlDocument, TPersistent)
public:
    QDomDocument Doc;
};

// NodeValue makes these, and its callers pass it only elements or a null node, so Node here is an
// element.
class TScriptXmlNode : public TPersistent {
    BRS_CLASS(TScriptXmlNode, TPersistent)
public:
    QDomNode Node;
};

// The children of a node (ChildNodes) or the attributes' owner's nodes.
class TScriptXmlNodeList : public TPersistent {
    BRS_CLASS(TScriptXmlNodeList, TPersistent)
public:
    QDomNode Parent;
};

BRS_PUBLISHED(TScriptXmlDocument)
BRS_PUBLISHED(TScriptXmlNode)
BRS_PUBLISHED(TScriptXmlNodeList)

namespace {

// Hands a new object to the run before the script sees it, so callers must not delete it. The
// Variant holds it as a TPersistent whatever T is.
template <class T>
Variant Made(TatCall& c, T* object)
{
    c.Scripter().NoteCreated(object);
    return Variant(static_cast<TPersistent*>(object));
}

// A null node becomes nil, so a script can test for it. Each call makes a new wrapper: reading the
// same element twice gives two objects over one DOM node.
Variant NodeValue(TatCall& c, const QDomNode& node)
{
    if (node.isNull()) return Variant(static_cast<TPersistent*>(nullptr));
    auto* n = new TScriptXmlNode;
    n->Node = node;
    return Made(c, n);
}

// These three casts are unchecked. They rely on InstallXmlInterfaces pairing each script class
// with the native class whose handlers use them.
TScriptXmlDocument& Doc(TatCall& c) { return *static_cast<TScriptXmlDocument*>(c.Object()); }
QDomNode& Node(TatCall& c) { return static_cast<TScriptXmlNode*>(c.Object())->Node; }
QDomNode& Parent(TatCall& c) { return static_cast<TScriptXmlNodeList*>(c.Object())->Parent; }

// The text as a document; EDOMParseError when it is not well-formed.
void Parse(QDomDocument& doc, const QString& text)
{
    QString message;
    int line = 0, column = 0;
    // This overload does no namespace processing, so a name such as a:item keeps its prefix;
    // LocalName cuts it off later.
    if (!doc.setContent(text, &message, &line, &column))
        throw EScriptClassedError(QStringLiteral("EDOMParseError"),
                                  QStringLiteral("%1 (line %2, column %3)").arg(message).arg(line).arg(column));
}

Variant Parsed(TatCall& c, const QString& text)
{
    auto* d = new TScriptXmlDocument;
    // The object is registered before parsing, so when Parse throws it already belongs to the run
    // and is not leaked.
    Variant result = Made(c, d);
    Parse(d->Doc, text);
    return result;
}

Variant NewDocument(TatCall& c)
{
    auto* d = new TScriptXmlDocument;
    Variant result = Made(c, d);
    // Only the XML declaration is added. The document has no root until AddChild is called, and
    // DocumentElement is nil until then.
    d->Doc.appendChild(d->Doc.createProcessingInstruction(QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    return result;
}

Variant LoadXMLDocument(TatCall& c)
{
    QFile f;
    OpenRegularFileForReading(f, S(c, 0));
    QByteArray bytes;
    // The bound is on bytes. UTF-8 never decodes to more UTF-16 units than it has bytes, so the
    // text stays within the same number.
    if (!ReadAllBounded(f, MaxScriptString, bytes)) throw Exception(QStringLiteral("Out of memory: string too long"));
    return Parsed(c, QString::fromUtf8(bytes));
}

// The element children of a node, in order.
std::vector<QDomNode> Children(const QDomNode& parent)
{
    std::vector<QDomNode> out;
    // Texts, comments and processing instructions are passed over, so they take no index: in
    // <a>x<b/><!--c--><d/></a>, position 0 is b and 1 is d. The vector is built anew on each call
    // and so follows later changes to the tree.
    for (QDomNode n = parent.firstChild(); !n.isNull(); n = n.nextSibling())
        if (n.isElement()) out.push_back(n);
    return out;
}

// Nodes[i] by position, or Nodes['name'] the first child of that name (none: nil).
Variant ChildAt(TatCall& c, const QDomNode& parent, const Variant& key)
{
    const std::vector<QDomNode> children = Children(parent);
    // A text key is taken as a name even when it holds digits: '0' looks for a child called 0. The
    // comparison is case-sensitive and includes any prefix.
    if (key.IsStr()) {
        for (const QDomNode& n : children)
            if (n.nodeName() == key.ToString()) return NodeValue(c, n);
        return NodeValue(c, QDomNode());
    }
    const int64_t i = key.ToInt64();
    // Checked while still signed, before the cast to size_t, so that -1 is refused instead of
    // wrapping to a huge index. With two children, 0 and 1 pass and 2 raises.
    if (i < 0 || i >= static_cast<int64_t>(children.size()))
        throw EScriptClassedError(QStringLiteral("EXMLDocError"), QStringLiteral("List index out of bounds (%1)").arg(i));
    return NodeValue(c, children[static_cast<size_t>(i)]);
}

// The text of an element: its text children joined.
QString TextOf(const QDomNode& node) { return node.isElement() ? node.toElement().text() : node.nodeValue(); }

// Replaces the whole content: child elements are removed along with the old text. An empty text
// still adds a text node, so IsTextElement is True afterwards.
void SetTextOf(QDomNode& node, const QString& text)
{
    while (!node.firstChild().isNull()) node.removeChild(node.firstChild());
    node.appendChild(node.ownerDocument().createTextNode(text));
}

// Serves both the document and its nodes. The new element must be created by the document that
// owns the parent; passing the parent by value still reaches the same tree.
QDomNode AddChild(QDomNode parent, const QString& name)
{
    QDomDocument doc = parent.isDocument() ? parent.toDocument() : parent.ownerDocument();
    return parent.appendChild(doc.createElement(name));
}

void DefineNode(TatScriptClass& node)
{
    node.DefineProp(QStringLiteral("NodeName"), 0, [](TatCall& c) { c.Result = Node(c).nodeName(); });
    // The part after the last colon: a:item gives item, and a name without a colon comes back
    // whole.
    node.DefineProp(QStringLiteral("LocalName"), 0, [](TatCall& c) { c.Result = Node(c).toElement().tagName().section(u':', -1); });
    node.DefineProp(QStringLiteral("Text"), 0, [](TatCall& c) { c.Result = TextOf(Node(c)); },
                    [](TatCall& c) { SetTextOf(Node(c), c.Value().ToString()); });
    node.DefineProp(QStringLiteral("NodeValue"), 0, [](TatCall& c) { c.Result = TextOf(Node(c)); },
                    [](TatCall& c) { SetTextOf(Node(c), c.Value().ToString()); });
    // Reading an attribute that is missing gives an empty text, the same as one that is present
    // but empty; HasAttribute tells them apart. When writing, argument 0 is the name and argument
    // 1 the value.
    node.DefineProp(QStringLiteral("Attributes"), 1,
                    [](TatCall& c) { c.Result = Node(c).toElement().attribute(S(c, 0)); },
                    [](TatCall& c) { Node(c).toElement().setAttribute(S(c, 0), S(c, 1)); });
    node.DefineMethod(QStringLiteral("HasAttribute"), 1, true, [](TatCall& c) { c.Result = Node(c).toElement().hasAttribute(S(c, 0)); });
    node.DefineProp(QStringLiteral("ParentNode"), 0, [](TatCall& c) {
        // The parent of the root element is the document, which is not an element, so the root's
        // ParentNode is nil.
        const QDomNode p = Node(c).parentNode();
        c.Result = NodeValue(c, p.isElement() ? p : QDomNode());
    });
    node.DefineProp(QStringLiteral("ChildNodes"), 0, [](TatCall& c) {
        auto* l = new TScriptXmlNodeList;
        // The list keeps the parent and not a snapshot of its children, so a list taken before
        // AddChild counts the new child too.
        l->Parent = Node(c);
        c.Result = Made(c, l);
    });
    node.DefineProp(QStringLiteral("HasChildNodes"), 0, [](TatCall& c) { c.Result = !Children(Node(c)).empty(); });
    node.DefineProp(QStringLiteral("IsTextElement"), 0, [](TatCall& c) {
        const QDomNode& n = Node(c);
        // True for <a>x</a>; False for <a/>, which has no child at all, and for <a><b/></a>, which
        // has a child element.
        c.Result = n.isElement() && Children(n).empty() && !n.firstChild().isNull();
    });
    node.DefineMethod(QStringLiteral("AddChild"), 1, true, [](TatCall& c) { c.Result = NodeValue(c, AddChild(Node(c), S(c, 0))); });
    // The node and what it holds, laid out as the document's XML is.
    node.DefineProp(QStringLiteral("XML"), 0, [](TatCall& c) {
        QDomDocument alone;
        // A deep copy is appended because appending the node itself would move it out of the
        // script's document.
        alone.appendChild(alone.importNode(Node(c), true));
        c.Result = alone.toString(2);
    });
}

void DefineNodeList(TatScriptClass& list)
{
    list.DefineProp(QStringLiteral("Count"), 0, [](TatCall& c) { c.Result = static_cast<int>(Children(Parent(c)).size()); });
    list.DefineProp(QStringLiteral("Nodes"), 1, [](TatCall& c) { c.Result = ChildAt(c, Parent(c), c.Arg(0)); });
    list.SetDefaultProperty(QStringLiteral("Nodes"));
    // The argument is turned into a text first, so ChildAt always searches by name here, even when
    // the script passes a number.
    list.DefineMethod(QStringLiteral("FindNode"), 1, true, [](TatCall& c) { c.Result = ChildAt(c, Parent(c), Variant(S(c, 0))); });
    // First and Last give nil on an empty list, where Nodes[0] raises EXMLDocError.
    list.DefineMethod(QStringLiteral("First"), 0, true, [](TatCall& c) { c.Result = NodeValue(c, Parent(c).firstChildElement()); });
    list.DefineMethod(QStringLiteral("Last"), 0, true, [](TatCall& c) { c.Result = NodeValue(c, Parent(c).lastChildElement()); });
}

void DefineDocument(TatScriptClass& doc)
{
    doc.DefineProp(QStringLiteral("DocumentElement"), 0, [](TatCall& c) { c.Result = NodeValue(c, Doc(c).Doc.documentElement()); });
    doc.DefineProp(QStringLiteral("XML"), 0, [](TatCall& c) { c.Result = Doc(c).Doc.toString(2); },
                   [](TatCall& c) {
                       // A text that does not parse leaves the document as it was.
                       QDomDocument next;
                       Parse(next, c.Value().ToString());
                       // Node objects the script took earlier do not move over to the new tree; it
                       // has to read DocumentElement again.
                       Doc(c).Doc = next;
                   });
    doc.DefineMethod(QStringLiteral("AddChild"), 1, true, [](TatCall& c) {
        QDomDocument& d = Doc(c).Doc;
        // XML allows a single root element. AddChild of a node has no such check, since an element
        // may hold many children.
        if (!d.documentElement().isNull())
            throw EScriptClassedError(QStringLiteral("EXMLDocError"), QStringLiteral("Only one root element is allowed"));
        c.Result = NodeValue(c, AddChild(d, S(c, 0)));
    });
    doc.DefineMethod(QStringLiteral("SaveToFile"), 1, false, [](TatCall& c) {
        // The bytes are complete before the file is touched. They are UTF-8, which matches the
        // declaration NewDocument writes.
        const QByteArray bytes = Doc(c).Doc.toByteArray(2);
        WriteFileAtomically(S(c, 0), [&](QIODevice& d) {
            // A short write, as on a full disk, is raised from inside the callback so that it
            // cannot pass for a finished one.
            if (d.write(bytes) != bytes.size()) throw EWriteError(QStringLiteral("Stream write error"));
        });
    });
}

}  // namespace

void InstallXmlInterfaces(TatLibrary& lib)
{
    TatScriptClass& object = lib.DefineClass(QStringLiteral("TObject"));
    // The StaticClass given with each name is the native type its handlers cast to; changing one
    // without the other breaks Node, Parent or Doc.
    DefineNode(lib.DefineClass(QStringLiteral("IXMLNode"), &object, &TScriptXmlNode::StaticClass()));
    DefineNodeList(lib.DefineClass(QStringLiteral("IXMLNodeList"), &object, &TScriptXmlNodeList::StaticClass()));
    DefineDocument(lib.DefineClass(QStringLiteral("IXMLDocument"), &object, &TScriptXmlDocument::StaticClass()));
}

void InstallXmlDocuments(TatLibrary& lib, bool files)
{
    DefineFunctions(lib, {
        {"LoadXMLData", 1, 0, [](TatCall& c) { return Parsed(c, S(c, 0)); }},
        {"NewXMLDocument", 0, 0, NewDocument},
    });
    // Kept out of the table above so that without files the function is not declared, while
    // parsing from a text still works.
    if (files) DefineFunctions(lib, {{"LoadXMLDocument", 1, 0, LoadXMLDocument}});
}

}  // namespace brs::script
