#include "MessageJob.h"

#include <numeric>

namespace {
std::uint64_t SizeOf(const PartList& parts)
{
    return std::accumulate(parts.begin(), parts.end(), std::uint64_t{0},
                           [](std::uint64_t sum, const PartBuffer& part) { return sum + part.Length(); });
}
} // namespace

MessageJob::MessageJob(MailEnvelope envelope, PartList parts)
    : m_envelope(std::move(envelope)), m_parts(std::move(parts)), m_textSize(SizeOf(m_parts))
{
}

void MessageJob::ReleaseParts()
{
    // Swapped out, not only cleared: the pieces and the list's own storage go now.
    PartList().swap(m_parts);
}

void MessageJob::Fail(int code, std::string detail)
{
    m_outcome = Outcome::Failed;
    m_failureCode = code;
    m_failureDetail = std::move(detail);
    ReleaseParts();
}

std::size_t MessageJob::RecipientCount() const
{
    return m_envelope.to.size() + m_envelope.cc.size() + m_envelope.bcc.size();
}
