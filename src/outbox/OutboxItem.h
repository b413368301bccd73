#pragma once
// One message in the outbox as its envelope file describes it: who sends it to whom through
// which server, and how its delivery has gone so far. Never a password.

#include "MessageJob.h"

#include <QByteArray>
#include <cstdint>
#include <optional>
#include <string>

enum class OutboxState {
    // Waiting for its next try.
    Queued,
    // The server refused it for good, or it cannot be sent as it stands: the user decides.
    Failed,
    // The final dot went out and no reply came: the server may have it, so it is never resent
    // without the user (RFC 5321 6.1).
    Uncertain,
};

// "queued", "failed", "uncertain".
const char* OutboxStateName(OutboxState state);

struct OutboxItem {
    std::string id{};
    // Its security carries no password.
    MailEnvelope envelope{};
    std::string subject{};
    std::string messageId{};
    std::uint64_t size = 0;
    OutboxState state = OutboxState::Queued;
    int attempts = 0;
    // Seconds since the epoch; 0: at once.
    std::int64_t nextTry = 0;
    std::string lastError{};

    // All recipients, comma separated, as a list shows them.
    std::string RecipientsText() const;

    QByteArray ToJson() const;
    // Empty when the text is not an envelope this program wrote.
    static std::optional<OutboxItem> FromJson(const QByteArray& json, const std::string& id);
};
