/*
 * Puts a yes/no question before script code and finds the model an object sits in.
 * ShownScriptLines cuts the excerpt, AgreeToCarriedScript looks the hash up, asks when it is
 * unknown and then stores it. The setting holds the hashes as one string joined by semicolons.
 */
#include "uScriptConsent.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/objects/XOM.h"
#include "foundation/settings/omPublic.h"

namespace brs {

namespace {

const QString ConsentSection = QStringLiteral("Scripting");
const QString ConsentName = QStringLiteral("TrustedBatchFiles");
constexpr int ShownLines = 5;
constexpr qsizetype ShownChars = 400;

QStringList TrustedHashes()
{
    return ReadFromRegistry(ConsentSection, ConsentName, QString()).ToString().split(u';', Qt::SkipEmptyParts);
}

}  // namespace

QString ShownScriptLines(const QString& Code)
{
    // Cutting first limits the work to 400 characters. A "\r\n" split by the cut leaves a lone
    // "\r", which the loop turns into a space.
    QString shown = Code.left(ShownChars);
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    for (QChar& c : shown)
        if (c.unicode() < 32 && c != u'\n') c = u' ';
    return shown.split(u'\n').mid(0, ShownLines).join(u'\n');
}

bool AgreeToCarriedScript(const TCarriedScript& Script)
{
    if (!Script.Hash.isEmpty() && TrustedHashes().contains(QString::fromLatin1(Script.Hash))) return true;
    // The three-argument arg fills the places in one pass, so a "%1" inside the script text stays
    // as it is.
    const QString question = QStringLiteral("%1\n\n%2\n\n%3").arg(Script.Question, Script.FileName, Script.FirstLines);
    if (Ask(question, {mbYes, mbNo}, mtWarning) != mrYes) return false;
    if (!Script.Hash.isEmpty()) {
        QStringList trusted = TrustedHashes();
        trusted << QString::fromLatin1(Script.Hash);
        WriteToRegistry(ConsentSection, ConsentName, trusted.join(u';'));
    }
    return true;
}

TXOMModel* OwningModel(TPersistent* Object)
{
    while (Object) {
        // The model test comes first, so the nearest model is returned even when it has an owner
        // itself.
        if (auto* model = dynamic_cast<TXOMModel*>(Object)) return model;
        if (auto* item = dynamic_cast<TCollectionItem*>(Object)) Object = item->Collection();
        else if (auto* collection = dynamic_cast<TCollection*>(Object)) Object = collection->Owner();
        else if (auto* component = dynamic_cast<TComponent*>(Object)) Object = component->Owner();
        else return nullptr;
    }
    return nullptr;
}

}  // namespace brs
