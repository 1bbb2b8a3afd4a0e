#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <utility>

namespace kalvix::test {

// A home folder of the test run's own, for the whole process and the programs it starts: what
// Qt, the file dialog (~/.config/QtProject.conf), the desktop's libraries and the program keep
// under the user's home goes there and is removed with it. The XDG folders are set too, since
// a user may have pointed them elsewhere. Made before the application object.
class PrivateHome {
public:
    PrivateHome()
    {
        const QString home = m_dir.path();
        // A real display's key stays where the user's session keeps it.
        const QString key = QDir::homePath() + QStringLiteral("/.Xauthority");
        if (qEnvironmentVariableIsEmpty("XAUTHORITY") && QFile::exists(key))
            qputenv("XAUTHORITY", QFile::encodeName(key));
        qputenv("HOME", QFile::encodeName(home));
        for (const auto& [name, under] : {std::pair{"XDG_CONFIG_HOME", ".config"}, std::pair{"XDG_CACHE_HOME", ".cache"},
                                          std::pair{"XDG_DATA_HOME", ".local/share"},
                                          std::pair{"XDG_STATE_HOME", ".local/state"}}) {
            const QString path = home + QLatin1Char('/') + QLatin1String(under);
            QDir().mkpath(path);
            qputenv(name, QFile::encodeName(path));
        }
    }
    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;

    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

} // namespace kalvix::test
