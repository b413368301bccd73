#include "OutboxOutcome.h"

#include "OutboxStore.h"

#include <algorithm>
#include <array>

namespace {
constexpr std::array<std::chrono::minutes, 5> kBackOff{std::chrono::minutes(1), std::chrono::minutes(2),
                                                       std::chrono::minutes(5), std::chrono::minutes(10),
                                                       std::chrono::minutes(30)};

bool IsPermanent(const MessageJob& job)
{
    const int code = job.FailureCode();
    // The server said no for good (to every recipient, the last one's reply speaks for all), or
    // the connection cannot be made as the user asked for it: trying again unchanged would only
    // fail again.
    return (code >= 500 && code < 600) || code == MAIL_FAILURE_CERTIFICATE || code == MAIL_FAILURE_INSECURE;
}

bool IsTransientReply(int code)
{
    return code >= 400 && code < 500;
}
} // namespace

std::chrono::seconds RetryDelay(int failedAttempts)
{
    if (failedAttempts <= 0)
        return std::chrono::seconds(0);
    const auto index = static_cast<std::size_t>(failedAttempts - 1);
    return index < kBackOff.size() ? kBackOff[index] : std::chrono::hours(1);
}

std::string DescribeFailure(const MessageJob& job)
{
    std::string text;
    const int code = job.FailureCode();
    if (code >= 100 && code < 600)
        text = "server replied " + std::to_string(code);
    else if (code == MAIL_FAILURE_NO_REPLY)
        text = job.FinalDotSent() ? "no reply after the message was sent" : "no connection or no reply";
    else if (code > 0)
        text = "server name could not be resolved (" + std::to_string(code) + ")";
    else
        text = "not sent";
    if (!job.FailureDetail().empty())
        text += ": " + job.FailureDetail();
    for (const std::string& refused : job.RefusedRecipients())
        text += "; refused " + refused;
    // One line, whatever the server said.
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\t'; }, ' ');
    return text;
}

void RecordOutcome(OutboxStore& store, const std::string& id, const MessageJob& job, std::int64_t now)
{
    if (job.GetOutcome() == MessageJob::Outcome::Delivered) {
        store.Remove(id);
        return;
    }
    std::optional<OutboxItem> item = store.Find(id);
    if (!item)
        return;
    item->lastError = DescribeFailure(job);
    ++item->attempts;
    if (IsPermanent(job)) {
        item->state = OutboxState::Failed;
    } else if (job.FinalDotSent() && !IsTransientReply(job.FailureCode())) {
        // The server may have taken it: only the user may send it again.
        item->state = OutboxState::Uncertain;
    } else {
        item->state = OutboxState::Queued;
        item->nextTry = now + RetryDelay(item->attempts).count();
    }
    store.Save(*item);
    // The envelope now says how it ended; the marker has served.
    store.ClearFinalDot(id);
}
