/*
 * Tests the look-up of the mail server's name and how a job goes on once the look-up is answered,
 * then checks by table how a server name splits into host and port and which texts Binet_addr
 * reads as dotted addresses. The Resolution fixture replaces the look-up with one that only
 * records the name and keeps the completion callback, so each test decides when a look-up ends and
 * with what: an error, an address, or an answer that comes too late. The tests then check the
 * status codes sent to the owner window, the names looked up, the number of connections the
 * scripted server saw, and what it received.
 */
#include "AsyncResolver.h"
#include "DeliveryFixture.h"

#include <arpa/inet.h>

namespace {

// Look-ups that answer only when the test says so.
class Resolution : public DeliveryFixture {
protected:
    // Installed in the constructor, so the hook is in place before any test calls Send.
    Resolution()
    {
        // Saves the name in m_lookups and keeps done without calling it; a look-up stays pending
        // until the test calls m_pending[i].
        SetHostLookup([this](const std::string& name, HostLookupDone done) {
            m_lookups.push_back(name);
            m_pending.push_back(std::move(done));
        });
    }
    // Completion callbacks in the order the look-ups started; index 0 belongs to the first Send.
    std::vector<HostLookupDone> m_pending;
};

TEST_F(Resolution, HostNotFoundReachesTheComposeWindowOnceWithItsReason)
{
    m_session.SetMailServerName("no-such-host.invalid");
    Send("bob@example.com", "", "");
    ASSERT_TRUE(zuptest::WaitUntil([this] { return m_pending.size() == 1; }));
    // Ends the look-up with no addresses and WSAHOST_NOT_FOUND, which must become the job's
    // failure code.
    m_pending[0]({}, WSAHOST_NOT_FOUND);
    ASSERT_TRUE(WaitForEnd());
    zuptest::PumpEvents();
    // The owner hears RESOLVED and FAILED once each, and no second failure.
    EXPECT_EQ(m_owner.Codes(), (std::vector<WPARAM>{MAIL_STATUS_RESOLVED, MAIL_STATUS_FAILED}));
    // The failure message's lParam identifies this session's job.
    EXPECT_EQ(m_owner.Messages()[1].lParam, JobValue());
    EXPECT_EQ(m_session.CurrentJob()->FailureCode(), WSAHOST_NOT_FOUND);
    EXPECT_EQ(m_lookups, std::vector<std::string>{"no-such-host.invalid"});
}

TEST_F(Resolution, EachWindowDeliversWithItsOwnSenderAndServer)
{
    // Two compose windows: the later Send's sender and server must not reach the earlier job.
    zuptest::ScriptedSmtpServer otherServer;
    zuptest::MessageRecorder otherOwner(WM_MAIL_STATUS);
    // A second session with its own owner window and its own scripted server, sending while the
    // first session's look-up is still pending.
    CMailSession other(otherOwner.GetSafeHwnd());
    m_server.ReplyToDelivery(1);
    otherServer.ReplyToDelivery(1);
    m_session.SetMailServerName("first.example:" + std::to_string(m_server.Port()));
    Send("bob@example.com", "", "", "From Alice");
    other.SetSenderAddress("zoe@other.example");
    other.SetMailServerName(otherServer.Address());
    // These changes come after the first Send, so the queued job must keep first.example and alice
    // as its sender.
    m_session.SetSenderAddress("changed@example.com");
    m_session.SetMailServerName("changed.example");
    other.ComposeAndSend("carol@example.com", "", "", "From Zoe", "z");
    ASSERT_TRUE(zuptest::WaitUntil([this] { return m_pending.size() == 1; }));
    // Answers with loopback, where m_server listens; the port comes from the name
    // "first.example:<port>".
    m_pending[0]({QHostAddress(QHostAddress::LocalHost)}, 0);
    ASSERT_TRUE(WaitForEnd());
    ASSERT_TRUE(zuptest::WaitUntil(
        [&] { return !otherOwner.Codes().empty() && otherOwner.Codes().back() == MAIL_STATUS_DELIVERED; }));
    EXPECT_EQ(m_owner.Codes().back(), MAIL_STATUS_DELIVERED);
    // Only the name in force at the first Send is looked up through this fixture's hook.
    EXPECT_EQ(m_lookups, std::vector<std::string>{"first.example"});
    // The greeting names the sender's domain: example.com for alice here, other.example for zoe on
    // the other server.
    EXPECT_TRUE(m_server.Received().starts_with("HELO example.com\r\nMAIL FROM:<alice@example.com>\r\n"))
        << m_server.Received();
    EXPECT_NE(m_server.Received().find("Subject: From Alice"), std::string::npos);
    EXPECT_EQ(m_server.Received().find("Zoe"), std::string::npos);
    EXPECT_TRUE(otherServer.Received().starts_with("HELO other.example\r\nMAIL FROM:<zoe@other.example>\r\n"))
        << otherServer.Received();
    EXPECT_EQ(otherServer.Received().find("Alice"), std::string::npos);
}

TEST_F(Resolution, CloseRequestDuringResolutionFailsTheJob)
{
    m_session.SetMailServerName("slow.example:2525");
    Send("bob@example.com", "", "");
    ASSERT_TRUE(zuptest::WaitUntil([this] { return m_pending.size() == 1; }));
    // Aborting while the look-up is pending must fail the job at once, without waiting for the
    // answer.
    m_session.Abort();
    zuptest::PumpEvents();
    EXPECT_EQ(m_owner.Codes(), std::vector<WPARAM>{MAIL_STATUS_FAILED});
    EXPECT_EQ(m_owner.Messages()[0].lParam, JobValue());
    // The look-up that ends afterwards changes nothing.
    m_pending[0]({QHostAddress(QHostAddress::LocalHost)}, 0);
    zuptest::PumpEvents();
    // The late answer adds no message and opens no connection.
    EXPECT_EQ(m_owner.Messages().size(), 1u);
    EXPECT_EQ(m_server.Connections(), 0);
}

TEST_F(Resolution, OnlyTheLatestLookUpCountsAndTheNameInForceIsUsed)
{
    // Both jobs go to the name in force, one after the other.
    m_server.Reply("250 scripted.example\r\n");
    // Scripts two transactions on one connection: the greeting reply once, then MAIL, RCPT, DATA
    // and the end of the message for each job, and QUIT once.
    for (int i = 0; i < 2; ++i) {
        m_server.Reply("250 ok\r\n");
        m_server.Reply("250 ok\r\n");
        m_server.Reply("354 go\r\n");
        m_server.Reply("250 queued\r\n");
    }
    m_server.Reply("221 Bye\r\n");
    // Port 1 on first.example; an address used from this name could not reach the scripted server.
    m_session.SetMailServerName("first.example:1");
    Send("bob@example.com", "", "");
    ASSERT_TRUE(zuptest::WaitUntil([this] { return m_pending.size() == 1; }));
    // A second send while the first name is still being looked up, to another name.
    m_session.SetMailServerName("second.example:" + std::to_string(m_server.Port()));
    Send("bob@example.com", "", "");
    ASSERT_TRUE(zuptest::WaitUntil([this] { return m_pending.size() == 2; }));
    // The stale answer points nowhere useful and must be ignored.
    m_pending[0]({QHostAddress("127.0.0.2")}, 0);
    zuptest::PumpEvents();
    // The stale answer for first.example must produce no status at all.
    EXPECT_TRUE(m_owner.Messages().empty());
    m_pending[1]({QHostAddress(QHostAddress::LocalHost)}, 0);
    ASSERT_TRUE(zuptest::WaitUntil(
        [this] { return std::ranges::count(m_owner.Codes(), MAIL_STATUS_DELIVERED) == 2; }));
    // The first status comes from the second look-up, and both jobs are then delivered.
    EXPECT_EQ(m_owner.Codes().front(), MAIL_STATUS_RESOLVED);
    EXPECT_EQ(m_owner.Codes().back(), MAIL_STATUS_DELIVERED);
    // One connection carries both jobs.
    EXPECT_EQ(m_server.Connections(), 1);
    EXPECT_EQ(m_lookups, (std::vector<std::string>{"first.example", "second.example"}));
}

TEST_F(Resolution, KnownAddressIsReusedUntilTheNameChanges)
{
    m_session.SetMailServerName("localhost:" + std::to_string(m_server.Port()));
    m_server.ReplyToDelivery(1);
    // Scripts a second connection: the greeting and MAIL FROM are accepted, then 554 refuses, and
    // the second job fails.
    m_server.Reply("250 hi\r\n");
    m_server.Reply("250 ok\r\n");
    m_server.Reply("554 no\r\n");
    Send("bob@example.com", "", "");
    ASSERT_TRUE(zuptest::WaitUntil([this] { return m_pending.size() == 1; }));
    m_pending[0]({QHostAddress(QHostAddress::LocalHost)}, 0);
    ASSERT_TRUE(WaitForEnd());
    // The connection ended with QUIT; the next job connects again to the known address, and a
    // refusal keeps it too.
    Send("bob@example.com", "", "");
    // A refused job still keeps the known address, so the third Send must not look it up again.
    ASSERT_TRUE(zuptest::WaitUntil([this] { return m_owner.Codes().back() == MAIL_STATUS_FAILED; }));
    m_server.ReplyToDelivery(1);
    Send("bob@example.com", "", "");
    ASSERT_TRUE(zuptest::WaitUntil([this] { return m_owner.Codes().back() == MAIL_STATUS_DELIVERED; }));
    // One look-up for three jobs, each over its own connection.
    EXPECT_EQ(m_lookups.size(), 1u);
    EXPECT_EQ(m_server.Connections(), 3);
}

// One expected split; host and port are compared only when the name is valid.
struct NameCase {
    const char* name;
    bool valid;
    const char* host;
    std::uint16_t port;
};

class ServerNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(ServerNames, SplitIntoHostAndPort)
{
    std::string host;
    std::uint16_t port = 0;
    // SplitServerName returns whether the name is valid and fills host and port.
    EXPECT_EQ(SplitServerName(GetParam().name, host, port), GetParam().valid);
    if (GetParam().valid) {
        EXPECT_EQ(host, GetParam().host);
        EXPECT_EQ(port, GetParam().port);
    }
}

// The port defaults to 25, and IPv6 may be bracketed or bare; a missing, zero, over 65535 or
// non-numeric port, an unclosed bracket, an empty host and an empty name are all rejected.
INSTANTIATE_TEST_SUITE_P(Names, ServerNames,
                         ::testing::Values(NameCase{"mail.example.com", true, "mail.example.com", 25},
                                           NameCase{"mail.example.com:587", true, "mail.example.com", 587},
                                           NameCase{"10.0.0.1:2525", true, "10.0.0.1", 2525},
                                           NameCase{"[::1]:2525", true, "::1", 2525},
                                           NameCase{"[::1]", true, "::1", 25},
                                           NameCase{"::1", true, "::1", 25}, NameCase{"host:", false, "", 0},
                                           NameCase{"host:0", false, "", 0},
                                           NameCase{"host:65536", false, "", 0},
                                           NameCase{"host:25x", false, "", 0}, NameCase{"[::1", false, "", 0},
                                           NameCase{":25", false, "", 0}, NameCase{"", false, "", 0}));

TEST(Inet, DottedAddressesOnly)
{
    EXPECT_EQ(Binet_addr("127.0.0.1"), htonl(0x7F000001));
    EXPECT_EQ(Binet_addr("10.20.30.40"), htonl(0x0A141E28));
    for (const char* text :
         {"", "localhost", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1.2.3.4 ", "1..2.3", "1.2.3.4:25"})
        EXPECT_EQ(Binet_addr(text), 0xFFFFFFFFu) << text;
}

} // namespace
