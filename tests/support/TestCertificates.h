#pragma once
// Throwaway certificates made with the openssl tool: a CA, and server certificates it signs (for
// a name, expired, or from a CA nobody trusts), each as PEM files in a private folder.

#include <QSslConfiguration>
#include <QTemporaryDir>
#include <string>

namespace zuptest {

class TestCertificates {
public:
    enum class Kind { Good, OtherName, Expired, UnknownIssuer };

    // Makes the CA and one certificate of each kind; Ready() tells whether openssl did it.
    TestCertificates();
    bool Ready() const { return m_ready; }
    const std::string& Error() const { return m_error; }

    // The trusted CA's certificate file.
    std::string CaFile() const;
    // A server's configuration presenting the certificate of that kind.
    QSslConfiguration ServerConfiguration(Kind kind) const;
    // That kind's certificate and key files (PEM).
    std::string CertificateFile(Kind kind) const { return Path(NameOf(kind) + ".pem").toStdString(); }
    std::string KeyFile(Kind kind) const { return Path(NameOf(kind) + ".key").toStdString(); }
    // The SHA-256 digest of that kind's certificate.
    QByteArray Sha256(Kind kind) const;

private:
    bool Run(const QStringList& arguments);
    bool MakeCa(const QString& name);
    bool MakeServer(const QString& name, const QString& ca, const QString& commonName, bool expired);
    QString Path(const QString& file) const { return m_dir.filePath(file); }
    static QString NameOf(Kind kind);

    QTemporaryDir m_dir;
    bool m_ready = false;
    std::string m_error;
};

} // namespace zuptest
