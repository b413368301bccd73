#pragma once
// Texts and fingerprints of the server certificate check.

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslError>
#include <string>

// "AB:CD:…", the SHA-256 digest as people compare it.
std::string FormatFingerprint(const QByteArray& sha256);
// The digest from hex text, colons and spaces allowed; empty when the text is not 32 bytes of hex.
QByteArray ParseFingerprint(const std::string& text);
// Why the certificate of peerName was refused, in words, with its fingerprint.
std::string DescribeCertificateFailure(const QList<QSslError>& errors, const QSslCertificate& certificate,
                                       const QString& peerName);
