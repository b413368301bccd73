/*
 * Tests the retry schedule and how RecordOutcome turns a finished MessageJob into what the outbox
 * keeps. Each parameter row adds a fresh store item and builds a job for it. The row then marks
 * refused recipients, the final dot, and delivery or failure, in that order. It records the
 * outcome at a fixed time and checks whether the item is gone, or kept with the expected state,
 * one attempt, the error text and its next try time.
 */
#include "OutboxOutcome.h"

#include "OutboxStore.h"

#include <QIODevice>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(RetryDelay, OneTwoFiveTenThirtyMinutesThenHourly)
{
    // Attempt count maps to seconds of waiting: zero waits nothing, then 1, 2, 5, 10 and 30
    // minutes, and from the sixth attempt on one hour, as the row for 40 shows.
    const std::pair<int, long> table[] = {{0, 0},   {1, 60},   {2, 120},  {3, 300},
                                          {4, 600}, {5, 1800}, {6, 3600}, {40, 3600}};
    for (const auto& [attempts, seconds] : table)
        EXPECT_EQ(RetryDelay(attempts).count(), seconds) << attempts;
}

// A value in the code column that selects MarkDelivered instead of Fail.
constexpr int kDelivered = 1000;

struct OutcomeCase {
    const char* name;
    bool finalDot;
    // The failure code, or kDelivered.
    int code;
    // Refused recipients, of the one the job names.
    bool recipientRefused;
    // Empty: the item is gone.
    std::optional<OutboxState> kept;
};

// Lets gtest print a failing row by its name instead of its raw bytes.
void PrintTo(const OutcomeCase& row, std::ostream* out)
{
    *out << row.name;
}

class Outcome : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(Outcome, DecidesWhatTheOutboxKeeps)
{
    const OutcomeCase& row = GetParam();
    QTemporaryDir dir;
    OutboxStore store(dir.filePath("outbox"));
    std::string error;
    const auto item = store.Add(
        OutboxItem{}, [](QIODevice& out) { return out.write("text") == 4; }, &error);
    ASSERT_TRUE(item) << error;
    // The job names one recipient; beforeFinalDot is wired to the store's on-disk marker, and
    // ended is left empty.
    MessageJob job({"a@example.com", "127.0.0.1", {"b@example.com"}, {}, {}, {}}, store.MessagePath(item->id),
                   4,
                   {.beforeFinalDot = [&](const MessageJob&) { store.MarkFinalDot(item->id); }, .ended = {}});
    // The refused recipient is the job's only one, so this row means that every recipient was
    // refused.
    if (row.recipientRefused)
        job.AddRefusedRecipient("b@example.com (550)");
    if (row.finalDot)
        job.MarkFinalDot();
    if (row.code == kDelivered)
        job.MarkDelivered();
    else
        job.Fail(row.code, "why");
    // A fixed clock makes nextTry exact: a first failure that is queued waits RetryDelay(1), so 60
    // seconds.
    const std::int64_t now = 1'800'000'000;
    RecordOutcome(store, item->id, job, now);

    const std::optional<OutboxItem> kept = store.Find(item->id);
    ASSERT_EQ(kept.has_value(), row.kept.has_value());
    if (!kept)
        return;
    EXPECT_EQ(kept->state, *row.kept);
    // Each kept item has counted exactly one attempt and carries the text passed to Fail.
    EXPECT_EQ(kept->attempts, 1);
    EXPECT_NE(kept->lastError.find("why"), std::string::npos) << kept->lastError;
    // Only Queued items get a retry time; Failed and Uncertain items keep nextTry at 0.
    EXPECT_EQ(kept->nextTry, *row.kept == OutboxState::Queued ? now + 60 : 0);
    // A second failure waits longer.
    if (*row.kept == OutboxState::Queued) {
        // Recording the same failure again makes it attempt two, so the wait grows to
        // RetryDelay(2), which is 120 seconds.
        RecordOutcome(store, item->id, job, now);
        EXPECT_EQ(store.Find(item->id)->nextTry, now + 120);
    }
}

// The rows split on the final dot. Before it, 4xx replies, no connection and deferred recipients
// requeue the item, while 5xx replies and security failures fail it. After it, a clear reply still
// decides, but no reply or a broken one leaves the item Uncertain.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, Outcome,
    ::testing::Values(
        OutcomeCase{"Delivered", true, kDelivered, false, std::nullopt},
        OutcomeCase{"TryLaterBeforeTheDot", false, 421, false, OutboxState::Queued},
        OutcomeCase{"NoConnection", false, MAIL_FAILURE_NO_REPLY, false, OutboxState::Queued},
        OutcomeCase{"NameNotResolved", false, 11001, false, OutboxState::Queued},
        OutcomeCase{"RefusedBeforeTheDot", false, 553, false, OutboxState::Failed},
        OutcomeCase{"EveryRecipientRefused", false, 550, true, OutboxState::Failed},
        // Greylisting: every recipient told to come back later.
        OutcomeCase{"EveryRecipientDeferred", false, 450, true, OutboxState::Queued},
        OutcomeCase{"CertificateRefused", false, MAIL_FAILURE_CERTIFICATE, false, OutboxState::Failed},
        OutcomeCase{"SecurityLost", false, MAIL_FAILURE_INSECURE, false, OutboxState::Failed},
        OutcomeCase{"TryLaterAfterTheDot", true, 451, false, OutboxState::Queued},
        OutcomeCase{"RefusedAfterTheDot", true, 552, false, OutboxState::Failed},
        OutcomeCase{"NoReplyAfterTheDot", true, MAIL_FAILURE_NO_REPLY, false, OutboxState::Uncertain},
        // A broken reply keeps the code before it: the 354 that let the text in.
        OutcomeCase{"BrokenReplyAfterTheDot", true, 354, false, OutboxState::Uncertain}),
    [](const ::testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.name); });

} // namespace
