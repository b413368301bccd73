#include "MessageJob.h"

#include <algorithm>
#include <numeric>

namespace {
std::uint64_t SizeOf(const PartList& parts)
{
    return std::accumulate(parts.begin(), parts.end(), std::uint64_t{0},
                           [](std::uint64_t sum, const PartBuffer& part) { return sum + part.Length(); });
}

bool IsAscii(std::string_view text)
{
    return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}
} // namespace

MessageJob::MessageJob(MailEnvelope envelope, PartList parts)
    : m_envelope(std::move(envelope)), m_parts(std::move(parts)), m_textSize(SizeOf(m_parts))
{
    m_eightBitText =
        std::ranges::any_of(m_parts, [](const PartBuffer& part) { return !IsAscii(part.Text()); });
}

bool MessageJob::HasInternationalAddress() const
{
    const auto international = [](const RecipientList& list) {
        return !std::ranges::all_of(list, [](const std::string& address) { return IsAscii(address); });
    };
    return !IsAscii(m_envelope.senderAddress) || international(m_envelope.to) ||
           international(m_envelope.cc) || international(m_envelope.bcc);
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
