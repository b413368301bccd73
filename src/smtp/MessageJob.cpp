#include "MessageJob.h"

MessageJob::MessageJob(MailEnvelope envelope, PartList parts)
    : m_envelope(std::move(envelope)), m_parts(std::move(parts))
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
