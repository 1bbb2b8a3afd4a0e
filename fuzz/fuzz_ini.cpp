// The INI reader: any bytes decode to lines; writing them back and reading again gives the
// same lines; a write of [section] key is read back as written, leaves every other key reading
// as it read before, and a second identical write changes nothing (no duplicate section or key).
#include "fuzz_support.h"

#include "platform/profile/ini_document.h"

using namespace kalvix;
using namespace kalvix::profile;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    // Names and a value for one write (UTF-8, lossy), then the file.
    const QString section = QString::fromUtf8(in.bytes(in.byte() % 16));
    const QString key = QString::fromUtf8(in.bytes(in.byte() % 16));
    QString value = QString::fromUtf8(in.bytes(in.byte() % 32));
    value.remove(QLatin1Char('\r'));
    value.remove(QLatin1Char('\n'));
    const QByteArray file = in.rest();

    const IniDocument doc = IniDocument::fromBytes(file);
    const IniDocument again = IniDocument::fromBytes(doc.toBytes());
    // A UTF-16 file is written back as UTF-8: other bytes, the same lines (a broken surrogate
    // reads as U+FFFD from the start).
    const bool utf16 = file.startsWith("\xFF\xFE") || file.startsWith("\xFE\xFF");
    KALVIX_FUZZ_CHECK(again.lines() == doc.lines());
    KALVIX_FUZZ_CHECK(IniDocument::fromBytes(again.toBytes()).lines() == again.lines());
    KALVIX_FUZZ_CHECK(utf16 || again.toBytes() == doc.toBytes());
    for (const QString& line : doc.lines())
        KALVIX_FUZZ_CHECK(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')));

    if (!isStorableSection(section) || !isStorableKey(key))
        return 0;
    IniDocument written = doc;
    written.setValue(section, key, value);
    KALVIX_FUZZ_CHECK(written.value(section, key) == cleanValue(value));
    KALVIX_FUZZ_CHECK(written.lines().size() <= doc.lines().size() + 3);
    IniDocument twice = written;
    twice.setValue(section, key, value);
    KALVIX_FUZZ_CHECK(twice.lines() == written.lines());
    const IniDocument reread = IniDocument::fromBytes(written.toBytes());
    KALVIX_FUZZ_CHECK(reread.value(section, key) == cleanValue(value));
    // Every other key of the file reads as it did before the write.
    QString current;
    for (const QString& line : doc.lines()) {
        if (const auto name = sectionOfLine(line)) {
            current = *name;
            continue;
        }
        const auto kv = keyValueOfLine(line);
        if (!kv || !isStorableKey(kv->first)
            || (current.compare(section.trimmed(), Qt::CaseInsensitive) == 0
                && kv->first.compare(key.trimmed(), Qt::CaseInsensitive) == 0))
            continue;
        KALVIX_FUZZ_CHECK(reread.value(current, kv->first) == doc.value(current, kv->first));
    }
    IniDocument rewritten = reread;
    rewritten.setValue(section, key, value);
    KALVIX_FUZZ_CHECK(rewritten.lines() == reread.lines());
    return 0;
}
