/*
 * Turns a refused TLS certificate into a message for the user, and converts SHA-256 fingerprints
 * between raw bytes and colon-separated hex. DescribeCertificateFailure maps each QSslError
 * through Reason to a short phrase, joins the distinct phrases, and appends the certificate's
 * fingerprint from FormatFingerprint. ParseFingerprint reads such text back into the 32 raw bytes.
 */
#include "CertificateCheck.h"

#include <QCryptographicHash>
#include <algorithm>

namespace {
std::string Reason(const QSslError& error)
{
    // Six chain errors all mean the issuer could not be vouched for, so they share one phrase and
    // collapse to a single entry in the joined list.
    switch (error.error()) {
    case QSslError::CertificateExpired:
        return "it has expired";
    case QSslError::CertificateNotYetValid:
        return "it is not valid yet";
    case QSslError::HostNameMismatch:
        return "it was issued for another name";
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::CertificateUntrusted:
        return "its issuer is unknown";
    case QSslError::CertificateRevoked:
        return "it has been revoked";
    default:
        return error.errorString().toStdString();
    }
}
} // namespace

std::string FormatFingerprint(const QByteArray& sha256)
{
    // Example: the bytes 0xab 0x01 become "AB:01".
    return sha256.toHex(':').toUpper().toStdString();
}

QByteArray ParseFingerprint(const std::string& text)
{
    std::string hex;
    // Colons and spaces are stripped first, so "ab:cd…" and "ABCD…" parse alike; 64 hex digits are
    // exactly 32 bytes.
    for (const char c : text)
        if (c != ':' && c != ' ')
            hex += c;
    const bool allHex =
        std::ranges::all_of(hex, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    if (!allHex || hex.size() != 64)
        return {};
    return QByteArray::fromHex(QByteArray::fromStdString(hex));
}

std::string DescribeCertificateFailure(const QList<QSslError>& errors, const QSslCertificate& certificate,
                                       const QString& peerName)
{
    std::string reasons;
    for (const QSslError& error : errors) {
        const std::string reason = Reason(error);
        // A phrase already in the text is skipped, so errors that map to one phrase appear once.
        if (reasons.find(reason) != std::string::npos)
            continue;
        reasons += (reasons.empty() ? "" : ", ") + reason;
    }
    if (reasons.empty())
        reasons = "the secure connection could not be made";
    std::string text = "The certificate of " + peerName.toStdString() + " was refused: " + reasons + ".";
    // The fingerprint is added only when the peer presented a certificate.
    if (!certificate.isNull())
        text += "\nSHA-256 fingerprint: " + FormatFingerprint(certificate.digest(QCryptographicHash::Sha256));
    return text;
}
