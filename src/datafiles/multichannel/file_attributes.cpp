#include "datafiles/multichannel/file_attributes.h"

#include "platform/file_modes.h"

#include <sys/stat.h>

namespace kalvix::multichannel {

bool setFileWritable(const QString& path, bool writable)
{
    return writable ? fileModes::giveWriteBack(path) : fileModes::change(path, 0, S_IWUSR | S_IWGRP | S_IWOTH);
}

} // namespace kalvix::multichannel
