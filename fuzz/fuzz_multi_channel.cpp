// The multi-channel loader (Open_Selected_dB) over files the multi-channel writer made for a
// temperature button, the humidity button, an Mk3 tag and a network logger, with their first
// row changed by the fuzz bytes (see fuzz_file_edits.h).
#include "fuzz_file_edits.h"

// The tests' builders of complete downloads (header-only).
#include "multi_fixture.h"

#include "datafiles/multichannel/multi_open.h"
#include "datafiles/multichannel/multi_save.h"
#include "datafiles/multichannel/multi_schema.h"

#include <QDir>
#include <QTemporaryDir>

#include <vector>

using namespace kalvix;
using namespace kalvix::multichannel;
using namespace kalvix::test::multi;

namespace {

// Start-up saves one file for each kind of download through the real writer and keeps its bytes
// and column names in memory. Each input then writes a fresh copy, edits it and loads it, so no
// input sees an earlier one's changes. Start-up must come first, because the input entry divides
// by the number of kept files. Loader and writer share the program-wide logger collection, which
// is released around each use.
struct Pristine {
    int type = 0;
    QByteArray bytes;
    QStringList columns;
};

std::vector<Pristine>& pristine()
{
    static std::vector<Pristine> files;
    return files;
}

// Made on the first call and removed at exit; it holds both the files the writer saves and the
// working copy.
QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialise();
    setDataFilePasswords(&testPasswords());
    appConfig().Logger_File_Path = folder().path() + QStringLiteral("/Logger Files");
    appConfig().Temperature_Scale = 0;
    QDir().mkpath(appConfig().Logger_File_Path);
    const Download downloads[] = {buttonDownload(12, 30), humidityDownload(30), mk3Download(21, 30),
                                  networkDownload(30)};
    for (const Download& d : downloads) {
        // Emptied first, so that item 1 below is the download just added and not the previous one.
        Release_Logger_Collections();
        Logger_Collection().add(d.dataSet, serialNo(d.dataSet));
        TraceRecord trace = d.trace;
        const TraceReadingsSource source(trace, Logger_Collection().item(1), 0);
        // The writer returns -1 for success; any other result stops the run, as there would be no
        // file to edit.
        if (Save_Multi_Data_File(source) != -1) {
            std::fprintf(stderr, "could not write the type-%d file\n", int(loggerType(d.dataSet)));
            std::abort();
        }
        Pristine p;
        p.type = loggerType(d.dataSet);
        const QString path = multiDataFilePath(appConfig().Logger_File_Path, p.type, typeString(d.dataSet),
                                               serialNo(d.dataSet));
        p.bytes = fuzz::readFile(path);
        const std::optional<MultiLayout> layout = multiLayout(p.type);
        for (const jet::FieldDef& f : layout->loggerTable.fields)
            p.columns << f.name;
        pristine().push_back(p);
    }
    Release_Logger_Collections();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    // With four files, a first byte of 6 gives index 2, the Mk3 tag.
    const Pristine& p = pristine()[in.byte() % pristine().size()];
    const QString work = folder().path() + QStringLiteral("/work.sdb");
    // A journal left beside the working copy belongs to an earlier input and must not be applied
    // to this one.
    QFile::remove(work + QStringLiteral("-journal"));
    if (!fuzz::writeFile(work, p.bytes))
        return 0;
    fuzz::applyEdits(in, work, *currentFilePassword(p.type), kLoggerTable, p.columns);
    // Taken after the edits, so the comparison below sees only what the loader itself did to the
    // file.
    const QByteArray before = fuzz::readFile(work);

    Release_Logger_Collections();
    const bool opened = Open_Selected_dB(work, 1);
    KALVIX_FUZZ_CHECK(fuzz::readFile(work) == before);
    KALVIX_FUZZ_CHECK(!appConfig().Database_Busy);
    if (opened) {
        KALVIX_FUZZ_CHECK(Logger_Collection().count() == 1);
        // Readings only as many as a logger's memory holds.
        KALVIX_FUZZ_CHECK(Trace_Data()[0].XData.size() <= 129000);
    } else {
        // A refused file must leave no half-loaded logger behind.
        KALVIX_FUZZ_CHECK(Logger_Collection().isEmpty());
    }
    Release_Logger_Collections();
    return 0;
}
