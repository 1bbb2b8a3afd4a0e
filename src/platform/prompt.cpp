#include "platform/prompt.h"

namespace kalvix {

namespace {

PromptResult defaultResult(const MessageRequest& r)
{
    using B = PromptButtons;
    using R = PromptResult;
    static const auto buttons = [](B b) -> std::vector<R> {
        switch (b) {
        case B::Ok: return {R::Ok};
        case B::OkCancel: return {R::Ok, R::Cancel};
        case B::AbortRetryIgnore: return {R::Abort, R::Retry, R::Ignore};
        case B::YesNoCancel: return {R::Yes, R::No, R::Cancel};
        case B::YesNo: return {R::Yes, R::No};
        case B::RetryCancel: return {R::Retry, R::Cancel};
        }
        return {R::Ok};
    };
    const auto list = buttons(r.buttons);
    const int i = r.defaultButton - 1;
    return (i >= 0 && i < int(list.size())) ? list[size_t(i)] : list.front();
}

class HeadlessPrompts final : public PromptService {
public:
    PromptResult message(const MessageRequest& r) override { return defaultResult(r); }
    std::optional<QString> input(const InputRequest&) override { return std::nullopt; }
};

PromptService* g_service = nullptr;

} // namespace

PromptService& prompts()
{
    static HeadlessPrompts headless;
    return g_service ? *g_service : headless;
}

void setPromptService(PromptService* service) { g_service = service; }

} // namespace kalvix
