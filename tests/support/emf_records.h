#pragma once
// An EMF file read back record by record with libUEMF's own definitions, each record checked
// by the library before it is looked at, so a test sees what another program would read.

#include <uemf.h>
#include <uemf_safe.h>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

namespace kalvix::test {

struct EmfRecords {
    QByteArray bytes;
    QList<const U_EMR*> records; // point into bytes
    bool wellFormed = true;

    QList<const U_EMR*> ofType(uint32_t type) const
    {
        QList<const U_EMR*> out;
        for (const U_EMR* r : records)
            if (r->iType == type)
                out << r;
        return out;
    }
};

inline EmfRecords readEmf(const QString& path)
{
    EmfRecords e;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        e.wellFormed = false;
        return e;
    }
    e.bytes = f.readAll();
    qsizetype at = 0;
    while (at + qsizetype(sizeof(U_EMR)) <= e.bytes.size()) {
        const auto* r = reinterpret_cast<const U_EMR*>(e.bytes.constData() + at);
        if (r->nSize < sizeof(U_EMR) || at + qsizetype(r->nSize) > e.bytes.size()
            || !U_emf_record_safe(reinterpret_cast<const char*>(r))) {
            e.wellFormed = false;
            break;
        }
        e.records << r;
        at += r->nSize;
        if (r->iType == U_EMR_EOF)
            break;
    }
    return e;
}

} // namespace kalvix::test
