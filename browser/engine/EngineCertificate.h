#pragma once

#include <QByteArray>
#include <QString>

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

// A key pair and a self-signed certificate made for one host name at start-up.
// Nothing is written to disk; the certificate lives as long as this object.
class EngineCertificate
{
public:
    explicit EngineCertificate(const QString &hostName);
    ~EngineCertificate();
    EngineCertificate(const EngineCertificate &) = delete;
    EngineCertificate &operator=(const EngineCertificate &) = delete;

    bool isValid() const { return m_cert && m_key; }
    X509 *certificate() const { return m_cert; }
    EVP_PKEY *privateKey() const { return m_key; }
    // Base64 of the SHA-256 digest of the certificate's SubjectPublicKeyInfo:
    // the pin that tells Chromium to trust this certificate and no other.
    QByteArray spkiHash() const { return m_spkiHash; }

private:
    X509 *m_cert = nullptr;
    EVP_PKEY *m_key = nullptr;
    QByteArray m_spkiHash;
};
