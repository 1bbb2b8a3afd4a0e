#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>

// An owserver on a loopback port for the tests: a faithful model of a DS1921 Thermochron as
// OWFS serves it (its properties, their /structure entries, the mission's rules: clearing
// ends the mission, writing the sample rate starts one, alarm levels held in half degrees), or
// of a DS1923 Hygrochron as OWFS 3.2 serves it (what `owserver --fake=41` shows: its clock,
// start delay, rollover, running flag and pages, but no sample count, no log, no clearing, no
// sample rate and no alarm levels), and, on demand, a hostile server that answers with
// oversized, truncated, endless or slow frames. Answers follow the owserver wire format;
// nothing is canned per request.
namespace kalvix::test {

class FakeOwserver {
public:
    enum class Answer {
        Faithful,
        Oversized,         // a well-formed answer of oversizeBytes bytes
        HugeAnnouncement,  // a header announcing 1 GB, then 4 bytes, then nothing
        TruncatedHeader,   // 10 bytes of a header, then the connection closed
        TruncatedPayload,  // a header announcing 100 bytes, 4 of them, then closed
        KeepAliveFlood,    // keep-alive frames every 20 ms, never an answer
        Drip,              // a faithful answer at one byte a second
        Silent,            // reads the request and never answers
        EndlessListing,    // directory entries, one a frame, without the frame that ends them
    };

    enum class Chip { DS1921, DS1923 };

    explicit FakeOwserver(Chip chip = Chip::DS1921);
    ~FakeOwserver();
    FakeOwserver(const FakeOwserver&) = delete;
    FakeOwserver& operator=(const FakeOwserver&) = delete;

    QString address() const;
    void setAnswer(Answer answer) { m_answer = answer; }
    void setOversizeBytes(int bytes) { m_oversize = bytes; }

    // The DS1921 a server of that chip holds ("21.4AEC29CDBAAB", its ROM id 214AEC29CDBAAB59).
    static QString device() { return QStringLiteral("21.4AEC29CDBAAB"); }
    // The device this server holds, in owserver's default form ("41.67C6697351FF" for the
    // DS1923, its ROM id 4167C6697351FF8C), and its ROM id.
    QString heldDevice() const { return m_device; }
    QString romId() const;
    // The form the server lists devices in: family, id and CRC with or without dots ("f.i",
    // owserver's default, is 21.4AEC29CDBAAB; "f.i.c" 21.4AEC29CDBAAB.59). owserver writes the
    // form a request's flags ask for, or its -f option set; this server writes the form set
    // here whatever a request asks, so a client meets each form. Like owserver, it takes a
    // device's name in any form in a path.
    enum class NameForm { FamilyDotId, FamilyId, FamilyIdCrc, FamilyIdDotCrc, FamilyDotIdCrc, FamilyDotIdDotCrc };
    void setNameForm(NameForm form) { m_form = form; }
    // The device's name as the server lists it now.
    QString listedName() const;
    // A property of the device as it reads now ("mission/samples"), and setting it behind the
    // program's back (a garbage number, a device that does not take a value).
    QByteArray property(const QString& name) const;
    void setProperty(const QString& name, const QByteArray& value);
    // A property whose next reads answer these values in turn (the last one stays): a device
    // that changes between two reads.
    void setPropertyReads(const QString& name, const QList<QByteArray>& values);
    // How often a property was read.
    int reads(const QString& name) const;
    // Properties whose writes the device ignores (it keeps the old value).
    void ignoreWrites(const QString& name);
    int writes() const { return m_writes; }

private:
    struct Property {
        QByteArray value;
        bool writable = true;
        bool readable = true;
        bool ignoresWrites = false;
        QList<QByteArray> nextReads;
        int reads = 0;
    };
    void serve();
    void handle(int fd);
    // The answer to one request: the return value and payload of a faithful owserver.
    QList<QByteArray> answer(qint32 type, const QByteArray& path, const QByteArray& data);
    void write(const QString& name, const QByteArray& value);
    // The device's name in a form, and a path with the device's name in any form put in the
    // default one.
    QString nameIn(NameForm form) const;
    QString inDefaultForm(const QString& path) const;

    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    quint16 m_port = 0;
    std::atomic<Answer> m_answer{Answer::Faithful};
    std::atomic<NameForm> m_form{NameForm::FamilyDotId};
    std::atomic<int> m_oversize{11000};
    std::atomic<int> m_writes{0};
    mutable std::mutex m_mutex;
    QMap<QString, Property> m_properties;
    QString m_device;   // family.id
    QString m_crc;      // the ROM id's last two digits
    std::thread m_thread;
};

} // namespace kalvix::test
