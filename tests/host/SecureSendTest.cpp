// zup-host send in the secure modes: a script's --security and --ca-file reach delivery, and a
// refused certificate is one clear line on standard error with nothing sent after STARTTLS.
#include "ScriptedSmtpServer.h"
#include "TestCertificates.h"
#include "TestSupport.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

struct SecureSendCase {
    const char* name;
    const char* security;
    bool withCaFile;
    int exitCode;
    // A text standard error must hold; empty: it stays empty.
    const char* error;
};

class SecureSend : public ::testing::TestWithParam<SecureSendCase> {};

TEST_P(SecureSend, ThroughTheHostsCommandLine)
{
    static const zuptest::TestCertificates certificates;
    ASSERT_TRUE(certificates.Ready()) << certificates.Error();
    const SecureSendCase& row = GetParam();
    const bool implicit = std::string(row.security) == "tls";
    zuptest::ScriptedSmtpServer server;
    server.SetTls(certificates.ServerConfiguration(zuptest::TestCertificates::Kind::Good), implicit);
    if (!implicit) {
        server.Reply("250-scripted.example\r\n250 STARTTLS\r\n");
        server.ReplyAndStartTls("220 2.0.0 Ready to start TLS\r\n");
    }
    server.ReplyToDelivery(1);

    QStringList arguments{"send",
                          "--sender",
                          "me@example.org",
                          "--server",
                          QString("localhost:%1").arg(server.Port()),
                          "--to",
                          "you@example.org",
                          "--subject",
                          "Report",
                          "--body",
                          "Secret text",
                          "--security",
                          row.security};
    if (row.withCaFile)
        arguments << "--ca-file" << QString::fromStdString(certificates.CaFile());
    QProcess host;
    host.start(QStringLiteral(ZUP_HOST), arguments);
    ASSERT_TRUE(
        zuptest::WaitUntil([&] { return host.state() == QProcess::NotRunning; }, std::chrono::seconds(60)));
    const std::string errors = host.readAllStandardError().toStdString();
    EXPECT_EQ(host.exitCode(), row.exitCode) << errors;
    if (*row.error == '\0')
        EXPECT_EQ(errors, "");
    else
        EXPECT_NE(errors.find(row.error), std::string::npos) << errors;
    if (row.exitCode != 0) {
        const QByteArray fingerprint =
            certificates.Sha256(zuptest::TestCertificates::Kind::Good).toHex(':').toUpper();
        EXPECT_NE(errors.find("SHA-256 fingerprint: " + fingerprint.toStdString()), std::string::npos)
            << errors;
    }
    // The message itself never crosses in the clear.
    EXPECT_EQ(server.ReceivedInClear().find("Secret text"), std::string::npos);
    EXPECT_EQ(server.ReceivedInClear().find("MAIL FROM"), std::string::npos);
    EXPECT_EQ(server.Received().find("Secret text") != std::string::npos, row.exitCode == 0);
}

const SecureSendCase kCases[] = {
    {"StartTlsWithCaFile", "starttls", true, 0, ""},
    {"ImplicitTlsWithCaFile", "tls", true, 0, ""},
    {"StartTlsWithoutCaFile", "starttls", false, 1,
     "The certificate of localhost was refused: its issuer is unknown."},
};

INSTANTIATE_TEST_SUITE_P(Modes, SecureSend, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
