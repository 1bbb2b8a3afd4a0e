/*
 * Cuts a serial download into reading bytes and reader log, and resets the record they belong to.
 * The buffer is taken as a header, the readings and then log entries of 32 bytes, with lengths
 * worked out from the logger type and the two counts. Split_Download_Buffer() takes these from
 * TAG_SETUP, so they must be set before it runs: after Clear_Logger_Record() the reading count is
 * 0 and a split just empties the targets.
 */
#include "shell/helpers/download_buffer.h"

#include "shell/msgbox.h"
#include "shell/types/logger_types.h"
#include "shell/types/tag_setup.h"

#include <algorithm>

namespace kalvix {

SplitDownloadResult splitDownloadBuffer(int loggerType, qint32 readingCount, qint32 readerLogCount,
                                        QByteArray& buffer, QByteArray& raw, QByteArray& readerLog)
{
    SplitDownloadResult result;
    if (readingCount == 0) {
        raw.clear();
        readerLog.clear();
        result.handled = true;
        return result;
    }
    const LoggerTypeInfo* info = loggerTypeInfo(loggerType);
    if (!info || !info->isSerial() || info->bytesPerReading == 0)
        return result;
    result.handled = true;

    const qint64 h = info->downloadHeaderBytes;
    // Negative counts become 0, and the 64-bit type keeps the products below from overflowing 32
    // bits.
    const qint64 n = std::max<qint64>(readingCount, 0);
    const qint64 e = std::max<qint64>(readerLogCount, 0);
    const qint64 rawLength = n * info->bytesPerReading;
    const qint64 have = buffer.size();

    raw = QByteArray(rawLength, '\0');
    // A buffer that ends inside the header gives a negative difference, which the clamp turns into
    // 0.
    const qint64 rawAvailable = std::clamp<qint64>(have - h, 0, rawLength);
    if (rawAvailable > 0)
        std::copy_n(buffer.constData() + h, rawAvailable, raw.data());
    result.bytesMissing += rawLength - rawAvailable;

    const qint64 logLength = e * 32;
    // Filled with zeros first, so entries the buffer does not reach read as 0.
    readerLog = QByteArray(logLength, '\0');
    const qint64 logStart = h + rawLength;
    // Two entries take 64 bytes; with 70 bytes left after the readings, 6 are counted as without a
    // place.
    const qint64 rest = std::max<qint64>(have - logStart, 0);
    const qint64 copied = std::min(rest, logLength);
    if (copied > 0)
        std::copy_n(buffer.constData() + logStart, copied, readerLog.data());
    result.bytesNoPlace = rest - copied;

    buffer.clear();
    if (result.bytesMissing > 0 || result.bytesNoPlace > 0)
        showProgramMessage(Runtime_Fault_Message(RuntimeFault::SubscriptOutOfRange), PromptIcon::Exclamation);
    return result;
}

SplitDownloadResult Split_Download_Buffer(QByteArray& tagDataBuffer)
{
    return splitDownloadBuffer(TAG_SETUP.logger_type, TAG_SETUP.Temperature_log_Size, TAG_SETUP.Reader_log_Size,
                               tagDataBuffer, Raw_Log_Bytes, Reader_Log_Bytes);
}

void Clear_Logger_Record(QByteArray* tagDataBuffer)
{
    Raw_Log_Bytes.clear();
    Reader_Log_Bytes.clear();
    if (tagDataBuffer)
        tagDataBuffer->clear();
    TagSetup& t = TAG_SETUP;
    t.Manufacturer_Serial_No.clear();
    t.User_Manifest_Text.clear();
    t.Owner_Manifest_Text.clear();
    t.Thermistor_Name.clear();
    t.Eng_Descriptor.clear();
    t.manifest_text = QString(TagSetup::kManifestTextLength, QLatin1Char(' '));
    t.Alarm_Max_Temperature = 0.0f;
    t.Alarm_Min_Temperature = 0.0f;
    t.Alarm_Max_Time = 0;
    t.Alarm_Min_Time = 0;
    t.Calibration_Constant_1 = 0.0f;
    t.Calibration_Constant_2 = 0.0f;
    t.Temperature_log_Size = 0;
    t.Reader_log_Size = 0;
    t.Eng_Zero = 0.0f;
    t.HS_Validation = false;
    t.Thermistor_Scaled_Int_Low = -100;
    t.Thermistor_Scaled_Int_High = 1700;
    t.Eng_Span = 1.0f;
}

} // namespace kalvix
