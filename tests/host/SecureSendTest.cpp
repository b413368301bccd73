// zup-host send in the secure modes: a script's --security and --ca-file reach delivery, and a
// refused certificate is one clear line on standard error with nothing sent after STARTTLS.
#include "ScriptedSmtpServer.h"
#include "TestCertificates.h"
#include "TestSupport.h"

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// One row of the mode table: the --security value, whether --ca-file is passed, the exit code
// expected, and the text expected on standard error.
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
    // The certificates are static, so they are made once and shared by every row of this
    // parameterised test.
    static const zuptest::TestCertificates certificates;
    ASSERT_TRUE(certificates.Ready()) << certificates.Error();
    const SecureSendCase& row = GetParam();
    // "tls" means TLS from the first byte; any other value gets the STARTTLS script below.
    const bool implicit = std::string(row.security) == "tls";
    zuptest::ScriptedSmtpServer server;
    server.SetTls(certificates.ServerConfiguration(zuptest::TestCertificates::Kind::Good), implicit);
    if (!implicit) {
        // The EHLO reply advertises STARTTLS, and the next reply answers STARTTLS and switches the
        // connection to TLS.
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
    // Without the CA file the host has nothing that vouches for the test certificate's issuer,
    // which is what the refused row checks.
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
        // A refused row must also name the server certificate's SHA-256 fingerprint, as upper-case
        // hex pairs joined by colons.
        const QByteArray fingerprint =
            certificates.Sha256(zuptest::TestCertificates::Kind::Good).toHex(':').toUpper();
        EXPECT_NE(errors.find("SHA-256 fingerprint: " + fingerprint.toStdString()), std::string::npos)
            << errors;
    }
    // The message itself never crosses in the clear.
    EXPECT_EQ(server.ReceivedInClear().find("Secret text"), std::string::npos);
    // In STARTTLS mode only the commands before the switch travel in the clear, and MAIL FROM must
    // come after it.
    EXPECT_EQ(server.ReceivedInClear().find("MAIL FROM"), std::string::npos);
    // Received holds the traffic after decryption, so the body is there exactly when the send
    // succeeded.
    EXPECT_EQ(server.Received().find("Secret text") != std::string::npos, row.exitCode == 0);
}

const SecureSendCase kCases[] = {
    {"StartTlsWithCaFile", "starttls", true, 0, ""},
    {"ImplicitTlsWithCaFile", "tls", true, 0, ""},
    {"StartTlsWithoutCaFile", "starttls", false, 1,
     "The certificate of localhost was refused: its issuer is unknown."},
};

// Each row's name becomes its test name, so it must be usable as a gtest name.
INSTANTIATE_TEST_SUITE_P(Modes, SecureSend, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SecureSendAuth, ThePasswordComesFromItsDescriptorAndAppearsNowhereElse)
{
    static const zuptest::TestCertificates certificates;
    ASSERT_TRUE(certificates.Ready()) << certificates.Error();
    zuptest::ScriptedSmtpServer server;
    server.SetTls(certificates.ServerConfiguration(zuptest::TestCertificates::Kind::Good), true);
    // The server advertises AUTH PLAIN; the replies that follow accept the login and one delivery.
    server.Reply("250-scripted.example\r\n250 AUTH PLAIN LOGIN\r\n");
    server.Reply("235 2.7.0 Authentication successful\r\n");
    server.Reply("250 2.1.0 Ok\r\n");
    server.Reply("250 2.1.5 Ok\r\n");
    server.Reply("354 Go ahead\r\n");
    server.Reply("250 2.0.0 Ok: queued\r\n");

    // The pipe is filled and its write end closed before the host starts, so the host reads the
    // line and then end of file.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    // The password ends at the first line break. The CR and the text after it must not become part
    // of it, as the AUTH line expected below shows.
    const std::string line = "s3cret!\r\nnot part of it\n";
    // The short line fits in the pipe buffer, so this write completes with no reader yet.
    ASSERT_EQ(::write(pipeEnds[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
    ::close(pipeEnds[1]);
    QTemporaryDir settings;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", settings.path());
    QProcess host;
    host.setProcessEnvironment(environment);
    // The read end is captured by value, because the modifier runs in the child just before the
    // host starts.
    const int readEnd = pipeEnds[0];
    // The password reaches the host on descriptor 5, as a shell's "5<file" would give it.
    host.setChildProcessModifier([readEnd] { ::dup2(readEnd, 5); });
    host.start(QStringLiteral(ZUP_HOST),
               {"send", "--sender", "me@example.org", "--server", QString("localhost:%1").arg(server.Port()),
                "--to", "you@example.org", "--body", "Hello", "--security", "tls", "--ca-file",
                QString::fromStdString(certificates.CaFile()), "--user", "bob", "--password-fd", "5"});
    ASSERT_TRUE(
        zuptest::WaitUntil([&] { return host.state() == QProcess::NotRunning; }, std::chrono::seconds(60)));
    ::close(readEnd);
    const QByteArray errors = host.readAllStandardError();
    const QByteArray output = host.readAllStandardOutput();
    EXPECT_EQ(host.exitCode(), 0) << errors.toStdString();
    // base64 of NUL "bob" NUL "s3cret!".
    EXPECT_NE(server.Received().find("AUTH PLAIN AGJvYgBzM2NyZXQh\r\n"), std::string::npos)
        << server.Received();
    // Neither standard stream may echo the password.
    EXPECT_FALSE(errors.contains("s3cret") || output.contains("s3cret"));
    // Every file under the settings home, hidden and nested ones included, is searched for the
    // password and for its encoded form.
    QDirIterator files(settings.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int seen = 0;
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QByteArray content = file.readAll();
        EXPECT_FALSE(content.contains("s3cret") || content.contains("AGJvYgBzM2NyZXQh"))
            << file.fileName().toStdString();
        ++seen;
    }
    // At least one file must have been searched, or the loop above would pass trivially on an
    // empty folder.
    EXPECT_GT(seen, 0) << "the host wrote no settings where the test looks";
}

// A token command's token: used for XOAUTH2, and like a password never in any output or file.
struct TokenCase {
    const char* name;
    // The server's replies to AUTH.
    std::vector<std::string> authReplies;
    int exitCode;
    // A text standard error must hold; empty: it stays empty.
    const char* error;
};

// The refused row answers AUTH with a 334 challenge and then 535; the host must reach the 535 and
// report it.
const TokenCase kTokenCases[] = {
    {"Accepted", {"235 2.7.0 Accepted\r\n"}, 0, ""},
    {"RefusedAfterTheErrorChallenge",
     {"334 eyJzdGF0dXMiOiI0MDEifQ==\r\n", "535 5.7.8 Username and Password not accepted\r\n"},
     1,
     "Authentication failed: 535 5.7.8 Username and Password not accepted"},
};

class SecureSendToken : public ::testing::TestWithParam<TokenCase> {};

TEST_P(SecureSendToken, TheTokenComesFromTheCommandAndAppearsNowhereElse)
{
    static const zuptest::TestCertificates certificates;
    ASSERT_TRUE(certificates.Ready()) << certificates.Error();
    const TokenCase& row = GetParam();
    zuptest::ScriptedSmtpServer server;
    server.SetTls(certificates.ServerConfiguration(zuptest::TestCertificates::Kind::Good), true);
    server.Reply("250-scripted.example\r\n250 AUTH PLAIN XOAUTH2\r\n");
    for (const std::string& reply : row.authReplies)
        server.Reply(reply);
    // Only an accepted login gets scripted replies for the rest of the delivery.
    if (row.exitCode == 0) {
        server.Reply("250 2.1.0 Ok\r\n");
        server.Reply("250 2.1.5 Ok\r\n");
        server.Reply("354 Go ahead\r\n");
        server.Reply("250 2.0.0 Ok: queued\r\n");
        server.Reply("221 2.0.0 Bye\r\n");
    }
    QTemporaryDir settings;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", settings.path());
    QProcess host;
    host.setProcessEnvironment(environment);
    // The command prints the token with a trailing newline; the expected response holds the token
    // without it.
    host.start(QStringLiteral(ZUP_HOST),
               {"send", "--sender", "me@example.org", "--server", QString("localhost:%1").arg(server.Port()),
                "--to", "you@example.org", "--body", "Hello", "--security", "tls", "--ca-file",
                QString::fromStdString(certificates.CaFile()), "--user", "bob", "--token-command",
                "printf 'tok-S3CRET-456\\n'"});
    ASSERT_TRUE(
        zuptest::WaitUntil([&] { return host.state() == QProcess::NotRunning; }, std::chrono::seconds(60)));
    const QByteArray errors = host.readAllStandardError();
    const QByteArray output = host.readAllStandardOutput();
    EXPECT_EQ(host.exitCode(), row.exitCode) << errors.toStdString();
    if (*row.error == '\0') {
        EXPECT_EQ(errors.toStdString(), "");
    } else {
        EXPECT_TRUE(errors.contains(row.error)) << errors.toStdString();
    }
    // base64 of "user=bob^Aauth=Bearer tok-S3CRET-456^A^A".
    const std::string response = QByteArray("user=bob\x01"
                                            "auth=Bearer tok-S3CRET-456\x01\x01")
                                     .toBase64()
                                     .toStdString();
    // The token goes in the AUTH line itself, and this holds for the refused row as well.
    EXPECT_NE(server.Received().find("AUTH XOAUTH2 " + response + "\r\n"), std::string::npos)
        << server.Received();
    // Both the bare token and the encoded response are searched for in each output stream.
    for (const QByteArray& secret : {QByteArray("S3CRET"), QByteArray::fromStdString(response)})
        EXPECT_FALSE(errors.contains(secret) || output.contains(secret));
    QDirIterator files(settings.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QByteArray content = file.readAll();
        EXPECT_FALSE(content.contains("S3CRET") || content.contains(QByteArray::fromStdString(response)))
            << file.fileName().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SecureSendToken, ::testing::ValuesIn(kTokenCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
