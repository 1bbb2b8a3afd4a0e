#pragma once

#include <QByteArray>
#include <QTemporaryDir>

namespace kalvix::test {

// Points KALVIX_DATA_ROOT at a fresh temporary folder for one test and restores it after.
class TempDataRoot {
public:
    TempDataRoot() : m_old(qgetenv("KALVIX_DATA_ROOT")) { qputenv("KALVIX_DATA_ROOT", m_dir.path().toUtf8()); }
    ~TempDataRoot() { qputenv("KALVIX_DATA_ROOT", m_old); }
    TempDataRoot(const TempDataRoot&) = delete;
    TempDataRoot& operator=(const TempDataRoot&) = delete;

    QString path() const { return m_dir.path(); }

private:
    QByteArray m_old;
    QTemporaryDir m_dir;
};

} // namespace kalvix::test
