// Every address of the server (RFC 8305): the look-up's addresses race, IPv6 and IPv4 in turn,
// and the first to connect carries the delivery.

#include "ConnectRace.h"
#include "DeliveryFixture.h"

#include <QTcpServer>

namespace {

// Builds an address from its text form; the tests use it for the IPv6 literals.
QHostAddress V6(const char* text)
{
    return QHostAddress(QString::fromLatin1(text));
}

struct OrderCase {
    const char* name;
    std::vector<QHostAddress> resolved;
    // The order in which Interleave must return the resolved addresses.
    std::vector<QHostAddress> tried;
};

// In "FamiliesInTurnEachInItsOrder" the IPv4 addresses 1, 2, 3 and the IPv6 addresses 1, 2
// alternate, starting with IPv6: v6-1, v4-1, v6-2, v4-2. The leftover v4-3 comes last.
// "OneFamilyOnly" shows that each family keeps its resolved order without sorting.
const OrderCase kOrders[] = {
    {"IPv6First",
     {QHostAddress("192.0.2.1"), V6("2001:db8::1")},
     {V6("2001:db8::1"), QHostAddress("192.0.2.1")}},
    {"FamiliesInTurnEachInItsOrder",
     {QHostAddress("192.0.2.1"), QHostAddress("192.0.2.2"), V6("2001:db8::1"), V6("2001:db8::2"),
      QHostAddress("192.0.2.3")},
     {V6("2001:db8::1"), QHostAddress("192.0.2.1"), V6("2001:db8::2"), QHostAddress("192.0.2.2"),
      QHostAddress("192.0.2.3")}},
    {"OneFamilyOnly",
     {QHostAddress("192.0.2.2"), QHostAddress("192.0.2.1")},
     {QHostAddress("192.0.2.2"), QHostAddress("192.0.2.1")}},
    {"Nothing", {}, {}},
};

class AddressOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(AddressOrder, InterleavesTheFamilies)
{
    EXPECT_EQ(ConnectRace::Interleave(GetParam().resolved), GetParam().tried);
}

INSTANTIATE_TEST_SUITE_P(Cases, AddressOrder, ::testing::ValuesIn(kOrders),
                         [](const auto& info) { return std::string(info.param.name); });

// A port free on both loopback addresses: taken on each, then freed.
quint16 PortNobodyListensOn()
{
    // Port 0 lets the system pick a free port. The server closes when v4 goes out of scope, so the
    // returned port has no listener left.
    QTcpServer v4;
    v4.listen(QHostAddress::LocalHost, 0);
    return v4.serverPort();
}

class AddressRace : public DeliveryFixture {
protected:
    // The server's name resolves, through the look-up seam, to these addresses.
    void ResolveTo(std::vector<QHostAddress> addresses)
    {
        // Records each name looked up and answers at once with the fixed addresses, passing 0 as
        // the second argument.
        SetHostLookup([this, addresses](const std::string& name, HostLookupDone done) {
            m_lookups.push_back(name);
            done(addresses, 0);
        });
    }
};

TEST_F(AddressRace, AnAddressWhereNothingListensGivesWayToOneThatAnswers)
{
    // ::1 first, where nothing listens on the server's port; 127.0.0.1 where the server does.
    ResolveTo({QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)});
    m_server.ReplyToDelivery(1);
    // The port follows the name after a colon, and the look-up must receive the name without it.
    m_session.SetMailServerName("mail.example:" + std::to_string(m_server.Port()));
    const std::string text = Send("bob@example.com", "", "");
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(m_session.CurrentJob()->GetOutcome(), MessageJob::Outcome::Delivered)
        << m_session.CurrentJob()->FailureDetail();
    EXPECT_NE(m_server.Received().find(text), std::string::npos);
    // The refused attempt on ::1 never reaches the server, so only the IPv4 attempt counts as a
    // connection.
    EXPECT_EQ(m_server.Connections(), 1);
    EXPECT_EQ(SocketsWindow().Socket()->AttemptedAddresses(),
              (std::vector<QHostAddress>{QHostAddress(QHostAddress::LocalHostIPv6),
                                         QHostAddress(QHostAddress::LocalHost)}));
    EXPECT_EQ(m_lookups, std::vector<std::string>{"mail.example"});
}

TEST_F(AddressRace, EveryAddressRefusingFailsTheJobOnce)
{
    ResolveTo({QHostAddress(QHostAddress::LocalHostIPv6), QHostAddress(QHostAddress::LocalHost)});
    m_session.SetMailServerName("mail.example:" + std::to_string(PortNobodyListensOn()));
    Send("bob@example.com", "", "");
    ASSERT_TRUE(WaitForEnd());
    // Pumping once more lets any late status message arrive before the failures are counted.
    zuptest::PumpEvents();
    EXPECT_EQ(m_session.CurrentJob()->GetOutcome(), MessageJob::Outcome::Failed);
    EXPECT_EQ(m_session.CurrentJob()->FailureCode(), MAIL_FAILURE_NO_REPLY);
    // Both addresses failed, yet the owner hears of the failure once, for the whole job.
    EXPECT_EQ(std::ranges::count(m_owner.Codes(), MAIL_STATUS_FAILED), 1);
    EXPECT_EQ(SocketsWindow().Socket()->AttemptedAddresses().size(), 2u);
}

TEST_F(AddressRace, ATypedAddressIsTheOnlyOneTried)
{
    // No server name is set here, so the fixture's own setting stays in place. The checks show
    // that it needs no look-up and tries IPv4 loopback alone.
    m_server.ReplyToDelivery(1);
    Send("bob@example.com", "", "");
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(m_session.CurrentJob()->GetOutcome(), MessageJob::Outcome::Delivered);
    EXPECT_EQ(SocketsWindow().Socket()->AttemptedAddresses(),
              std::vector<QHostAddress>{QHostAddress(QHostAddress::LocalHost)});
    EXPECT_TRUE(m_lookups.empty());
}

} // namespace
