#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace kalvix::test {

// A desktop of the test's own for "open with the desktop": PATH is a folder holding only the
// programs the test puts there (xdg-mime answering from a table, xdg-open noting what it was
// asked to open, viewers, a terminal), and the data folders hold only the desktop entries the
// test installs. The environment comes back when it ends.
class FakeDesktop {
public:
    FakeDesktop()
    {
        for (const char* name : kVariables)
            m_saved[name] = qgetenv(name);
        QDir(m_dir.path()).mkpath(QStringLiteral("bin"));
        QDir(m_dir.path()).mkpath(QStringLiteral("data/applications"));
        qputenv("PATH", bin().toLocal8Bit());
        qputenv("XDG_DATA_HOME", (m_dir.path() + QStringLiteral("/data")).toLocal8Bit());
        qputenv("XDG_DATA_DIRS", (m_dir.path() + QStringLiteral("/none")).toLocal8Bit());
        qunsetenv("TERMINAL");
        qunsetenv("BROWSER");
        writeXdgMime();
        program(QStringLiteral("xdg-open"), "#!/bin/sh\necho \"$1\" >> '" + opened().toLocal8Bit() + "'\nexit 0\n");
    }
    ~FakeDesktop()
    {
        // An open hands xdg-open over to the desktop and returns while it still runs: what this
        // desktop's programs were started for ends before their folder goes, or the last line
        // xdg-open notes would bring the folder back after its removal and leave it behind.
        if (QCoreApplication* app = QCoreApplication::instance()) {
            for (QProcess* p : app->findChildren<QProcess*>()) {
                if (p->state() != QProcess::NotRunning && p->program().startsWith(bin())) {
                    if (!p->waitForFinished(5000))
                        p->kill();
                    p->waitForFinished(1000);
                }
            }
        }
        m_dir.remove();
        for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it) {
            if (it.value().isNull())
                qunsetenv(it.key());
            else
                qputenv(it.key(), it.value());
        }
    }
    FakeDesktop(const FakeDesktop&) = delete;
    FakeDesktop& operator=(const FakeDesktop&) = delete;

    QString bin() const { return m_dir.path() + QStringLiteral("/bin"); }

    // An executable script in the PATH folder.
    void program(const QString& name, const QByteArray& script)
    {
        QFile f(bin() + QLatin1Char('/') + name);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(script);
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // A program that does nothing, for a desktop entry to start.
    void programThere(const QString& name) { program(name, "#!/bin/sh\nexit 0\n"); }

    // What "xdg-mime query filetype" says of every file, and "xdg-mime query default" of a type.
    void fileType(const QString& type)
    {
        m_fileType = type;
        writeXdgMime();
    }
    void defaultFor(const QString& type, const QString& desktopId)
    {
        m_defaults[type] = desktopId;
        writeXdgMime();
    }
    // xdg-mime that never answers.
    void silentXdgMime() { program(QStringLiteral("xdg-mime"), "#!/bin/sh\nexec /bin/sleep 60\n"); }
    // xdg-mime that answers each question only after `seconds` (a desktop slow to start its
    // services).
    void slowXdgMime(const QByteArray& seconds)
    {
        m_delay = seconds;
        writeXdgMime();
    }

    // A desktop entry in the user's applications folder (relative path: "kde4/viewer.desktop").
    void entry(const QString& relativePath, const QString& exec, bool terminal = false)
    {
        const QString path = m_dir.path() + QStringLiteral("/data/applications/") + relativePath;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write("[Desktop Entry]\nType=Application\nName=Viewer\nExec=" + exec.toUtf8() + " %f\nTerminal="
                    + (terminal ? "true" : "false") + "\n");
    }

    // Files of that type open with a program that is there: the desktop's default for the type,
    // its desktop entry and its program.
    void application(const QString& type, const QString& desktopId, const QString& program, bool terminal = false)
    {
        defaultFor(type, desktopId);
        entry(desktopId, program, terminal);
        programThere(program);
    }

    // What the fake xdg-open was asked to open, one line each.
    QStringList openedTargets() const
    {
        QFile f(opened());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    static constexpr const char* kVariables[] = {"PATH", "XDG_DATA_HOME", "XDG_DATA_DIRS", "TERMINAL", "BROWSER"};

    QString opened() const { return m_dir.path() + QStringLiteral("/opened.txt"); }

    void writeXdgMime()
    {
        QByteArray script = "#!/bin/sh\n" + (m_delay.isEmpty() ? QByteArray() : "/bin/sleep " + m_delay + "\n")
                            + "case \"$1 $2\" in\n\"query filetype\") echo '" + m_fileType.toUtf8()
                            + "' ;;\n\"query default\")\n  case \"$3\" in\n";
        for (auto it = m_defaults.cbegin(); it != m_defaults.cend(); ++it)
            script += "  '" + it.key().toUtf8() + "') echo '" + it.value().toUtf8() + "' ;;\n";
        script += "  esac ;;\nesac\nexit 0\n";
        program(QStringLiteral("xdg-mime"), script);
    }

    QTemporaryDir m_dir;
    QMap<const char*, QByteArray> m_saved;
    QString m_fileType = QStringLiteral("application/octet-stream");
    QMap<QString, QString> m_defaults;
    QByteArray m_delay;
};

} // namespace kalvix::test
