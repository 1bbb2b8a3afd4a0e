/*
 * Sends prompts through one front object to the installed service, or to a headless one that
 * answers without a window. Messages with only an Ok button may first wait in a per-thread queue,
 * which the outermost DeferredMessages empties when it ends.
 */
#include "platform/prompt.h"

#include <vector>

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
    // Positions count from 1: for YesNoCancel, 2 gives index 1, No, while 0 or 4 falls outside the
    // list and gives Yes.
    const int i = r.defaultButton - 1;
    return (i >= 0 && i < int(list.size())) ? list[size_t(i)] : list.front();
}

class HeadlessPrompts final : public PromptService {
public:
    PromptResult message(const MessageRequest& r) override { return defaultResult(r); }
    std::optional<QString> input(const InputRequest&) override { return std::nullopt; }
};

PromptService* g_promptService = nullptr;

// Looked up at each call, so a reference kept from prompts() follows a later change of service.
PromptService& installed()
{
    static HeadlessPrompts headless;
    return g_promptService ? *g_promptService : headless;
}

thread_local int t_deferring = 0;
thread_local std::vector<MessageRequest> t_deferred;

// Lets informing boxes wait while a DeferredMessages is alive on the asking thread.
class Front final : public PromptService {
public:
    PromptResult message(const MessageRequest& r) override
    {
        // The caller gets Ok before the box is shown, even if the request has a timeout.
        if (t_deferring > 0 && r.buttons == PromptButtons::Ok) {
            t_deferred.push_back(r);
            return PromptResult::Ok;
        }
        return installed().message(r);
    }
    std::optional<QString> input(const InputRequest& r) override { return installed().input(r); }
};

} // namespace

PromptService& prompts()
{
    static Front front;
    return front;
}

DeferredMessages::DeferredMessages() { ++t_deferring; }

DeferredMessages::~DeferredMessages()
{
    if (--t_deferring > 0)
        return;
    // Emptying the queue first lets a DeferredMessages used while a box is up add to it without
    // disturbing this loop.
    std::vector<MessageRequest> waiting;
    waiting.swap(t_deferred);
    for (const MessageRequest& r : waiting)
        installed().message(r);
}

// Only the pointer is kept: the caller keeps ownership, and the service must outlive its
// installation.
void setPromptService(PromptService* service) { g_promptService = service; }

} // namespace kalvix
