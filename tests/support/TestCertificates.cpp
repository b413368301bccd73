/*
 * Builds a set of certificates by running the openssl command-line tool inside a private temporary
 * folder: two self-signed CAs, "ca" and "stranger", and four server certificates signed by one of
 * them. Each certificate is stored as a key file and a PEM file, under the name NameOf gives its
 * Kind. The constructor chains every step with &&, so the first failing command stops the rest,
 * leaves m_ready false, and keeps that command's output in m_error. The accessors only read these
 * files back by name.
 */
#include "TestCertificates.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QSslKey>

namespace zuptest {

TestCertificates::TestCertificates()
{
    // The order matters: both CAs must exist before the server certificates they sign.
    m_ready = m_dir.isValid() && MakeCa("ca") && MakeCa("stranger") &&
              MakeServer(NameOf(Kind::Good), "ca", "localhost", false) &&
              MakeServer(NameOf(Kind::OtherName), "ca", "other.example", false) &&
              MakeServer(NameOf(Kind::Expired), "ca", "localhost", true) &&
              MakeServer(NameOf(Kind::UnknownIssuer), "stranger", "localhost", false);
}

QString TestCertificates::NameOf(Kind kind)
{
    switch (kind) {
    case Kind::Good:
        return "good";
    case Kind::OtherName:
        return "other";
    case Kind::Expired:
        return "expired";
    case Kind::UnknownIssuer:
        // UnknownIssuer falls through to the shared return, so its files are named "unknown".
        break;
    }
    return "unknown";
}

bool TestCertificates::Run(const QStringList& arguments)
{
    QProcess openssl;
    // Merged channels let the error text below carry openssl's diagnostics from either stream.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    // Every relative file name in the arguments, such as "ca.key", resolves inside the temporary
    // folder.
    openssl.setWorkingDirectory(m_dir.path());
    openssl.start("openssl", arguments);
    // A timeout of 60 s, a crash and a non-zero exit code all count as failure.
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        m_error = "openssl " + arguments.join(' ').toStdString() + ": " + openssl.readAll().toStdString() +
                  openssl.errorString().toStdString();
        return false;
    }
    return true;
}

bool TestCertificates::MakeCa(const QString& name)
{
    // A self-signed CA with an unencrypted key (-nodes), valid for two days, whose critical basic
    // constraints and key usage let it sign certificates.
    return Run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key", "-out",
                name + ".pem", "-days", "2", "-subj", "/CN=ZUP test " + name, "-addext",
                "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
}

bool TestCertificates::MakeServer(const QString& name, const QString& ca, const QString& commonName,
                                  bool expired)
{
    // First a key and a signing request whose subject holds only the given common name.
    if (!Run({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key", "-out", name + ".csr",
              "-subj", "/CN=" + commonName}))
        return false;
    QFile extensions(Path(name + ".ext"));
    if (!extensions.open(QIODevice::WriteOnly))
        return false;
    // The subject alternative name repeats the common name, so the "other" certificate names
    // other.example rather than localhost.
    extensions.write("basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=DNS:" +
                     commonName.toUtf8() + "\n");
    extensions.close();
    // Certificates that are not expired are signed directly; -CAcreateserial makes the CA's serial
    // file on first use.
    if (!expired)
        return Run({"x509", "-req", "-in", name + ".csr", "-CA", ca + ".pem", "-CAkey", ca + ".key",
                    "-CAcreateserial", "-out", name + ".pem", "-days", "2", "-extfile", name + ".ext"});
    // openssl ca is the tool that sets dates in the past.
    QFile config(Path(name + ".cnf"));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    // A minimal configuration for openssl ca: its database, serial and output folder all live in
    // the temporary folder, and the policy asks only for a supplied common name.
    config.write("[ca]\ndefault_ca=test\n[test]\ndatabase=" + Path(name + ".index").toUtf8() +
                 "\nnew_certs_dir=" + m_dir.path().toUtf8() + "\nserial=" + Path(name + ".serial").toUtf8() +
                 "\ndefault_md=sha256\npolicy=any\nunique_subject=no\n[any]\ncommonName=supplied\n");
    config.close();
    // openssl ca needs the index file to exist, even when it is empty; the temporary QFile closes
    // itself at the end of the statement.
    QFile(Path(name + ".index")).open(QIODevice::WriteOnly);
    QFile serial(Path(name + ".serial"));
    if (!serial.open(QIODevice::WriteOnly))
        return false;
    serial.write("1000\n");
    serial.close();
    // Fixed start and end dates that both lie in the past make the certificate expired as soon as
    // it is issued.
    return Run({"ca", "-batch", "-config", name + ".cnf", "-in", name + ".csr", "-cert", ca + ".pem",
                "-keyfile", ca + ".key", "-out", name + ".pem", "-startdate", "20200101000000Z", "-enddate",
                "20200201000000Z", "-extfile", name + ".ext", "-notext"});
}

std::string TestCertificates::CaFile() const
{
    return Path("ca.pem").toStdString();
}

QSslConfiguration TestCertificates::ServerConfiguration(Kind kind) const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    QFile key(Path(NameOf(kind) + ".key"));
    key.open(QIODevice::ReadOnly);
    configuration.setPrivateKey(QSslKey(&key, QSsl::Rsa));
    configuration.setLocalCertificateChain(QSslCertificate::fromPath(Path(NameOf(kind) + ".pem")));
    // On the server side this means the client is not asked for a certificate.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

QByteArray TestCertificates::Sha256(Kind kind) const
{
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(Path(NameOf(kind) + ".pem"));
    // Empty when the PEM file is missing or cannot be parsed; otherwise the digest of the first
    // certificate in the file.
    return chain.isEmpty() ? QByteArray() : chain.front().digest(QCryptographicHash::Sha256);
}

} // namespace zuptest
