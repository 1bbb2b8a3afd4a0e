#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <clocale>
#include <string>

namespace kalvix::test {

// The system's own texts (strerror) in a desktop's language for one test, as a desktop set to
// that language gives them: LC_MESSAGES set to the locale, compiled into a folder of the test's
// own (LOCPATH) where the machine has none compiled (Debian compiles only those asked for). The
// catalogues of the C library's texts come with the system (/usr/share/locale). ready() is
// false where the locale cannot be had: the test skips then, saying so.
class DesktopMessages {
public:
    // locale: "pt_PT.UTF-8"; source and charmap as localedef takes them ("pt_PT", "UTF-8").
    DesktopMessages(const char* locale, const char* source, const char* charmap)
        : m_oldLocPath(qgetenv("LOCPATH")), m_hadLocPath(qEnvironmentVariableIsSet("LOCPATH")),
          m_oldLanguage(qgetenv("LANGUAGE")), m_hadLanguage(qEnvironmentVariableIsSet("LANGUAGE"))
    {
        if (const char* old = std::setlocale(LC_MESSAGES, nullptr))
            m_oldMessages = old;
        // LANGUAGE would choose the catalogue over the locale.
        qunsetenv("LANGUAGE");
        if (std::setlocale(LC_MESSAGES, locale)) {
            m_ready = true;
            return;
        }
        if (!m_dir.isValid())
            return;
        QProcess make;
        make.start(QStringLiteral("localedef"), {QStringLiteral("-i"), QLatin1String(source), QStringLiteral("-f"),
                                                 QLatin1String(charmap), m_dir.filePath(QLatin1String(locale))});
        if (!make.waitForFinished(120000)) {
            make.kill();
            make.waitForFinished(5000);
            return;
        }
        qputenv("LOCPATH", QFile::encodeName(m_dir.path()));
        m_ready = std::setlocale(LC_MESSAGES, locale) != nullptr;
    }
    ~DesktopMessages()
    {
        std::setlocale(LC_MESSAGES, m_oldMessages.c_str());
        if (m_hadLocPath)
            qputenv("LOCPATH", m_oldLocPath);
        else
            qunsetenv("LOCPATH");
        if (m_hadLanguage)
            qputenv("LANGUAGE", m_oldLanguage);
    }
    DesktopMessages(const DesktopMessages&) = delete;
    DesktopMessages& operator=(const DesktopMessages&) = delete;

    bool ready() const { return m_ready; }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldLocPath;
    bool m_hadLocPath;
    QByteArray m_oldLanguage;
    bool m_hadLanguage;
    std::string m_oldMessages = "C";
    bool m_ready = false;
};

} // namespace kalvix::test
