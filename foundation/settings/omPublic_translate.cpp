/*
 * Routes text lookups, language changes and the start-up choice of language through one shared
 * translation instance. ReadLanguage takes a code from the settings store and passes it to
 * SwitchLanguage, which also renews the names in the format settings.
 */
#include "omPublic_translate.h"
#include "FormatSettings.h"

#include "omPublic.h"

#include <QCoreApplication>
#include <QDir>

namespace brs {

namespace {

QString DefaultCatalogueFolder()
{
    QStringList candidates;
    if (QCoreApplication::instance())
        candidates << QCoreApplication::applicationDirPath() + QStringLiteral("/../share/brisval/locale");
#ifdef BRS_BUILD_LOCALE_DIR
    candidates << QStringLiteral(BRS_BUILD_LOCALE_DIR);
#endif
    for (const QString& folder : candidates)
        if (QDir(folder).exists())
            return QDir::cleanPath(folder);
    return QString();
}

}  // namespace

TGettextInstance& GetTranslationInstance()
{
    // The folder is looked up once, at the first call; a QCoreApplication created after that no
    // longer adds the installed folder.
    static TGettextInstance instance(DefaultCatalogueFolder());
    return instance;
}

QString TranslateText(const QString& text)
{
    return GetTranslationInstance().gettext(text);
}

QString TranslateText(const QString& text, const QString& domain)
{
    return GetTranslationInstance().dgettext(domain, text);
}

void SwitchLanguage(const QString& code)
{
    // Must come first: the names below are translated with the catalogues chosen here.
    GetTranslationInstance().UseLanguage(code);
    SetFormatSettings(WithTranslatedNames(GetFormatSettings(), [](const QString& name) { return TranslateText(name); }));
}

void ReadLanguage()
{
    const QString setting = QStringLiteral("Language");
    QString language = ReadFromRegistry(QString(), setting, QString()).ToString();
    if (language.isEmpty()) {
        const QStringList languages = GetTranslationInstance().GetListOfLanguages();
        // With catalogues for both de and pt_BR, or with none, this gives "en".
        language = languages.size() == 1 ? languages.front() : QStringLiteral("en");
        WriteToRegistry(QString(), setting, language);
    }
    SwitchLanguage(language);
}

}  // namespace brs
