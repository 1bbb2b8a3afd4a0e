// A file's bytes as they stand on disk, for the tests that compare files or damage them.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace kalvix::test {

// Empty when the file cannot be read.
inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace kalvix::test
