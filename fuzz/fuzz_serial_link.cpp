// The serial frame scanner and the link. The fuzz bytes are a logger: after a command for a
// logger type, every packet the program writes is answered by the next piece of the input
// (a length byte, then that many bytes), and once the pieces run out the logger is silent.
// Whatever it says, the command ends within its limit, and a download's header and split never
// read outside the received bytes.
#include "fuzz_support.h"

#include "platform/serialport/pipe_port.h"
#include "serial/command_table.h"
#include "serial/download/download_layout.h"
#include "serial/link_event_loop.h"
#include "serial/packet_frame.h"
#include "serial/tag_link.h"
#include "shell/types/app_config.h"
#include "shell/types/tag_setup.h"

#include <QList>

using namespace kalvix;
using namespace kalvix::serial;

namespace {

constexpr int kTypes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14, 15, 16, 17};
// Reads, writes, the stops and the downloads of the command tables (an unlisted one is sent
// as it is).
constexpr quint8 kCommands[] = {5, '6', '9', ':', '?', 'B', 'V', 'X', 'Y', 'Z', '5', '[', '\\', 'c', 'd',
                                'f', 'h', 'l', 'm', 'n', 'o', 'q', 's', 'u', 'x', 'y', 'W'};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    const int type = kTypes[in.byte() % std::size(kTypes)];
    const quint8 code = kCommands[in.byte() % std::size(kCommands)];
    const QByteArray stream = in.rest();

    // The scanner alone over the whole stream: frames within the protocol's size, and every
    // byte handled.
    {
        ReplyScanner scanner;
        scanner.append(stream);
        int frames = 0;
        while (auto f = scanner.next()) {
            KALVIX_FUZZ_CHECK(f->data.size() <= kMaxFrameData);
            KALVIX_FUZZ_CHECK(++frames <= stream.size() / kFrameOverhead);
        }
        KALVIX_FUZZ_CHECK(scanner.pending().size() < kMaxFrameData + kFrameOverhead);
    }

    // The logger's answers.
    QList<QByteArray> answers;
    for (qsizetype at = 0; at < stream.size();) {
        const int n = quint8(stream[at]);
        answers.append(stream.mid(at + 1, n));
        at += 1 + n;
    }

    PipePortPair pipe;
    auto loop = std::make_shared<VirtualLinkEventLoop>();
    QObject::connect(&pipe.device(), &BytePort::readyRead, [&] {
        pipe.device().readAll();
        if (!answers.isEmpty())
            pipe.device().write(answers.takeFirst());
    });
    loop->addSource([&] { return pipe.device().deliver() || pipe.host().deliver(); });
    pipe.host().open();
    pipe.device().open();

    TagSetup record;
    record.logger_type = type;
    App_Config config;
    TagLink link(&pipe.host(), loop);
    link.setRecord(&record);
    link.setConfig(&config);
    link.setLogSink([](const QString&) {});
    const TagCommandInfo info = tagCommandInfo(type, code);
    link.payload().Payload = QByteArray(std::max(info.payloadLength, 0), '\x11');

    const qint64 start = appClock().elapsedMs();
    link.Send_Tag_Command(code);
    // Three transmissions at most, each within the command's limit (the length of an
    // unlisted command's reply is whatever the last one had: take the longest).
    const int limit = TagLink::commandLimitMs(type, code, kUntilDone, info.payloadLength);
    const int longest = std::max({limit, TagLink::commandLimitMs(type, code, 480, info.payloadLength),
                                  TagLink::commandLimitMs(type, downloadCommand(type), kUntilDone, 32)});
    KALVIX_FUZZ_CHECK(appClock().elapsedMs() - start <= 3 * qint64(longest) + 1000);
    KALVIX_FUZZ_CHECK(!link.busy());

    const QByteArray& received = link.tagDataBuffer();
    const DownloadHeader header = parseDownloadHeader(type, received);
    const DownloadSplit split = splitDownload(header, received);
    if (split.ok) {
        KALVIX_FUZZ_CHECK(split.samples.size() + split.readerLog.size() <= received.size());
        KALVIX_FUZZ_CHECK(expectedDownloadBytes(header) == received.size());
    }
    return 0;
}
