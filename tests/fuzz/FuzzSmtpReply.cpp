// Server replies come from the network: whatever bytes arrive, in whatever pieces, reply parsing
// and the conversation's state machine stay within their buffers and states.
#include "CSmtpSocket.h"

#include <QCoreApplication>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
// The conversation without a network: every write is taken at once.
class OfflineSmtpSocket : public CSmtpSocket {
public:
    OfflineSmtpSocket(BCUserSocketInfo* info) : CSmtpSocket(0, nullptr, info) {}
    int Flush() override
    {
        m_sendStream.Clear();
        return 1;
    }
    void Connected() { OnConnectDone(0); }
    void Feed(const std::uint8_t* data, std::size_t size)
    {
        while (size > 0) {
            const std::size_t free = m_receiveStream.GetMaxSize() - m_receiveStream.GetPosition();
            const std::size_t count = std::min(size, free);
            if (count > 0) {
                std::memcpy(m_receiveStream.GetBuffer() + m_receiveStream.GetPosition(), data, count);
                m_receiveStream.AddPosition(count);
            }
            data += count;
            size -= count;
            for (int round = 0; round < 64 && ReceiveReply(); ++round)
                OnSendReady();
            OnSendReady();
            if (m_receiveStream.GetPosition() > m_receiveStream.GetMaxSize() ||
                m_receiveStream.GetMaxSize() != kReceiveBufferSize)
                std::abort();
        }
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_smtp_reply";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    if (size == 0)
        return 0;
    PartList parts;
    parts.emplace_back(std::string(20000, 'x'));
    parts.emplace_back(std::string("--"));
    MessageJob job({"alice@example.com",
                    "127.0.0.1",
                    {"bob@example.com", "carol@example.com"},
                    {},
                    {"dave@example.com"},
                    {}},
                   std::move(parts));

    BCUserSocketInfo info;
    OfflineSmtpSocket socket(&info);
    // The first byte sets the size of the pieces the rest arrives in, and the mode: the secure
    // ones parse EHLO capability lines and the STARTTLS reply.
    constexpr SmtpSecurity modes[] = {SmtpSecurity::None, SmtpSecurity::StartTls, SmtpSecurity::Tls};
    socket.SetSecurity(modes[data[0] / 97 % 3]);
    socket.AppendJob(&job);
    socket.Connected();
    const std::size_t piece = data[0] % 97 + 1;
    for (std::size_t at = 1; at < size; at += piece)
        socket.Feed(data + at, std::min(piece, size - at));
    return 0;
}
