#pragma once
// What a delivery's end means for its outbox item: delivered items go; a refusal for good keeps
// the item as failed; a try that did not reach the final dot is tried again later, each time
// waiting longer (1, 2, 5, 10, 30 minutes, then hourly); one that did, with no reply after it,
// is uncertain and waits for the user.

#include "OutboxItem.h"

#include <chrono>
#include <cstdint>
#include <string>

class MessageJob;
class OutboxStore;

// How long to wait before the try after the given number of failed ones.
std::chrono::seconds RetryDelay(int failedAttempts);

// The job's failure as one line for a list.
std::string DescribeFailure(const MessageJob& job);

// Records the ended job's outcome in the store: removes a delivered item, else updates its
// state, attempts, next try and last error. now: seconds since the epoch.
void RecordOutcome(OutboxStore& store, const std::string& id, const MessageJob& job, std::int64_t now);
