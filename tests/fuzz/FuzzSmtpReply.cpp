// Server replies come from the network: whatever bytes arrive, in whatever pieces, reply parsing
// and the conversation's state machine stay within their buffers and states.
#include "CSmtpSocket.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>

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
    // Speaks as if TLS ran, so that the conversation goes on to AUTH and MAIL's parameters.
    void PretendTls() { m_tls = true; }
    bool IsEncrypted() const override { return m_tls; }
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

private:
    bool m_tls = false;
};

// The first byte of a secure session's input (from kSecureSession on) picks the piece size; the
// second what the jobs ask for.
constexpr std::uint8_t kSecureSession = 225;
enum SessionFlags : std::uint8_t {
    // A user name and password: AUTH PLAIN or LOGIN, with their challenges.
    kLogIn = 1,
    // The second job only tests the connection.
    kConnectionTest = 2,
    // An address beyond ASCII: SMTPUTF8 is needed.
    kInternational = 4,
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
    // Older seeds: the first byte sets the size of the pieces the rest arrives in, and the mode:
    // the secure ones parse EHLO capability lines and the STARTTLS reply. A secure session
    // (first byte from kSecureSession on) speaks as if TLS ran, and a second byte sets the jobs.
    const bool secureSession = data[0] >= kSecureSession && size > 1;
    const std::uint8_t flags = secureSession ? data[1] : 0;
    const std::size_t start = secureSession ? 2 : 1;
    // Messages in files written once per run; the first is big enough for more than one slice.
    static const QTemporaryDir dir;
    const auto writeOnce = [](const char* name, const std::string& text) {
        const std::string path = dir.filePath(name).toStdString();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    };
    static const std::string bigText = std::string(20000, 'x') + "\r\n.\r\n--";
    static const std::string bigPath = writeOnce("message.eml", bigText);
    static const std::string smallText = "Subject: again\r\n\r\nhi\r\n";
    static const std::string smallPath = writeOnce("again.eml", smallText);
    const std::string recipient = flags & kInternational ? "j\xc3\xb6rg@example.com" : "bob@example.com";
    MessageJob job(
        {"alice@example.com", "127.0.0.1", {recipient, "carol@example.com"}, {}, {"dave@example.com"}, {}},
        bigPath, bigText.size());
    MailEnvelope secondEnvelope{"alice@example.com", "127.0.0.1", {"erin@example.com"}, {}, {}, {}};
    secondEnvelope.connectionTestOnly = (flags & kConnectionTest) != 0;
    MessageJob second(secondEnvelope, secondEnvelope.connectionTestOnly ? std::string{} : smallPath,
                      secondEnvelope.connectionTestOnly ? 0 : smallText.size());

    BCUserSocketInfo info;
    OfflineSmtpSocket socket(&info);
    constexpr SmtpSecurity modes[] = {SmtpSecurity::None, SmtpSecurity::StartTls, SmtpSecurity::Tls};
    socket.SetSecurity(secureSession ? SmtpSecurity::Tls : modes[data[0] / 97 % 3]);
    if (secureSession) {
        socket.PretendTls();
        if (flags & kLogIn)
            socket.SetCredentials("bob", "s3cret!");
    }
    socket.AppendJob(&job);
    if (secureSession)
        socket.AppendJob(&second);
    socket.Connected();
    const std::size_t piece = data[0] % 97 + 1;
    for (std::size_t at = start; at < size; at += piece)
        socket.Feed(data + at, std::min(piece, size - at));
    return 0;
}
