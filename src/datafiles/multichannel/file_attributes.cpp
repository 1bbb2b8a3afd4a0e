#include "datafiles/multichannel/file_attributes.h"

#include "platform/file_modes.h"
#include "platform/jet/jet_journal.h"

#include <sys/stat.h>

namespace kalvix::multichannel {

bool setFileWritable(const QString& path, bool writable)
{
    return writable ? fileModes::giveWriteBack(path) : jet::markReadOnly(path);
}

} // namespace kalvix::multichannel
