/*
 * Holds one delivery's copied envelope and message file, and records how the delivery ended.
 * MarkFinalDot runs the beforeFinalDot hook and then sets its flag. MarkDelivered and Fail both go
 * through End, which settles the outcome once and calls the ended hook once.
 */
#include "MessageJob.h"

#include <algorithm>

namespace {
bool IsAscii(std::string_view text)
{
    // Any byte 0x80 or above, such as part of a UTF-8 multibyte sequence, makes the text
    // non-ASCII.
    return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}
} // namespace

MessageJob::MessageJob(MailEnvelope envelope, std::string messagePath, std::uint64_t messageSize,
                       MessageJobHooks hooks)
    : m_envelope(std::move(envelope)), m_messagePath(std::move(messagePath)), m_messageSize(messageSize),
      m_hooks(std::move(hooks))
{
}

bool MessageJob::HasInternationalAddress() const
{
    const auto international = [](const RecipientList& list) {
        return !std::ranges::all_of(list, [](const std::string& address) { return IsAscii(address); });
    };
    return !IsAscii(m_envelope.senderAddress) || international(m_envelope.to) ||
           international(m_envelope.cc) || international(m_envelope.bcc);
}

void MessageJob::MarkFinalDot()
{
    if (m_hooks.beforeFinalDot)
        m_hooks.beforeFinalDot(*this);
    m_finalDotSent = true;
}

void MessageJob::MarkDelivered()
{
    End(Outcome::Delivered);
}

void MessageJob::Fail(int code, std::string detail)
{
    // Checked before storing, so the first failure's code and detail survive a later Fail.
    if (m_outcome != Outcome::Pending)
        return;
    m_failureCode = code;
    m_failureDetail = std::move(detail);
    End(Outcome::Failed);
}

void MessageJob::End(Outcome outcome)
{
    if (m_outcome != Outcome::Pending)
        return;
    m_outcome = outcome;
    if (m_hooks.ended)
        m_hooks.ended(*this);
}

std::size_t MessageJob::RecipientCount() const
{
    // Counts list entries, so an address listed twice counts twice.
    return m_envelope.to.size() + m_envelope.cc.size() + m_envelope.bcc.size();
}
