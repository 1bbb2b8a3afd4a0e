/*
 * Qt's own texts and the default QLocale follow a language offset along two independent paths.
 * Install_Qt_Translations takes its candidates from Qt_Translation_Names and keeps the loaded
 * catalogue in a static pointer between calls. Apply_Interface_Locale makes the result of
 * Interface_Locale the process-wide default. Neither path calls the other, so a language change
 * needs both.
 */
#include "shell/qt_translations.h"

#include "shell/log.h"
#include "shell/strings.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace kalvix {

QStringList Qt_Translation_Names(int languageOffset)
{
    switch (languageOffset) {
    case kLanguageDutch: return {QStringLiteral("qtbase_nl")};
    case kLanguageFrench: return {QStringLiteral("qtbase_fr")};
    case kLanguageGerman: return {QStringLiteral("qtbase_de")};
    // Qt ships Brazilian Portuguese only; it is far closer than English.
    case kLanguagePortuguese: return {QStringLiteral("qtbase_pt_PT"), QStringLiteral("qtbase_pt"),
                                      QStringLiteral("qtbase_pt_BR")};
    default: return {};
    }
}

bool Install_Qt_Translations(int languageOffset, const QString& folder)
{
    // QCoreApplication does not take ownership of a translator, so this pointer keeps it alive
    // after the call returns.
    static std::unique_ptr<QTranslator> installed;
    // Removal comes before the names are checked: a switch from German to English, which has no
    // names, still takes the German catalogue out.
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    const QStringList names = Qt_Translation_Names(languageOffset);
    if (names.isEmpty() || !QCoreApplication::instance())
        return false;
    const QString dir = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    auto translator = std::make_unique<QTranslator>();
    for (const QString& name : names) {
        if (translator->load(name, dir)) {
            QCoreApplication::installTranslator(translator.get());
            installed = std::move(translator);
            return true;
        }
    }
    Write_Log(QStringLiteral("No Qt translation for language %1 in ").arg(languageOffset) + dir);
    return false;
}

QLocale Interface_Locale(int languageOffset)
{
    switch (languageOffset) {
    case kLanguageDutch: return QLocale(QLocale::Dutch, QLocale::Netherlands);
    case kLanguageFrench: return QLocale(QLocale::French, QLocale::France);
    case kLanguageGerman: return QLocale(QLocale::German, QLocale::Germany);
    case kLanguagePortuguese: return QLocale(QLocale::Portuguese, QLocale::Portugal);
    default: {
        // The "C" form as a desktop without regional settings gives it: thousands grouped
        // ("24,576 readings"), which QLocale::c() by itself leaves out.
        QLocale english = QLocale::c();
        english.setNumberOptions(QLocale::DefaultNumberOptions);
        return english;
    }
    }
}

QLocale Apply_Interface_Locale(int languageOffset)
{
    const QLocale locale = Interface_Locale(languageOffset);
    // Only QLocale() objects constructed from here on get the new default; existing ones keep
    // theirs.
    QLocale::setDefault(locale);
    return locale;
}

} // namespace kalvix
