// The owserver client's answer decoder. The first fuzz byte picks the message the answer is
// to (and how the bytes arrive: all at once or in small pieces), the rest is what owserver
// sends. Whatever it sends, the decoder never takes more than it asked for, keeps no value
// above its answer limit nor more entries than its entry limit, and every number it passes on
// is finite and in range.
#include "fuzz_support.h"

#include "platform/onewire/owserver_client.h"

#include <cmath>

using namespace kalvix;
using namespace kalvix::onewire;

namespace {

constexpr OwserverMessage kMessages[] = {OwserverMessage::Read, OwserverMessage::Write, OwserverMessage::Dir,
                                         OwserverMessage::Presence, OwserverMessage::DirAll};

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "owserver decoder: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const OwserverMessage type = kMessages[data[0] % 5];
    const bool pieces = (data[0] / 5) % 2 != 0;
    OwserverLimits limits;
    limits.maxAnswer = 4096;
    limits.maxEntries = 64;
    limits.maxKeepAlives = 50;
    OwserverAnswerDecoder decoder(type, limits);
    const char* rest = reinterpret_cast<const char*>(data + 1);
    qsizetype left = qsizetype(size - 1);
    while (!decoder.done() && left > 0) {
        const qsizetype wanted = decoder.wanted();
        check(wanted > 0 && wanted <= limits.maxAnswer + kOwserverHeaderSize, "asked for too much");
        const qsizetype n = std::min({wanted, left, pieces ? qsizetype(3) : left});
        decoder.feed(rest, n);
        rest += n;
        left -= n;
    }
    check(decoder.value().size() <= limits.maxAnswer, "value above the limit");
    check(decoder.entries().size() <= limits.maxEntries, "entries above the limit");
    check(!decoder.failed() || !decoder.error().isEmpty(), "a failure without a reason");
    const std::optional<double> v = owserverNumber(decoder.value(), -1e6, 1e6);
    check(!v || (std::isfinite(*v) && std::abs(*v) <= 1e6), "a number out of range");
    for (const QString& entry : decoder.entries())
        check(!entry.contains(QChar(0)), "an entry with a NUL");
    return 0;
}
