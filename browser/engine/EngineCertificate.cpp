/*
 * Makes an in-memory P-256 key and a self-signed X.509 v3 certificate naming one host as both
 * subject CN and DNS subjectAltName, then computes the base64 SHA-256 pin of its public key. On
 * any failure both objects are freed and the members stay null, so isValid() is false.
 */
#include "EngineCertificate.h"

#include <QCryptographicHash>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

EngineCertificate::EngineCertificate(const QString &hostName)
{
    EVP_PKEY *key = EVP_EC_gen("P-256");
    X509 *cert = X509_new();
    bool ok = key && cert;
    if (ok) {
        unsigned char serial[16];
        RAND_bytes(serial, sizeof serial);
        // Clearing the top bit keeps the 128-bit serial positive, since DER integers are signed.
        serial[0] &= 0x7f;
        BIGNUM *bn = BN_bin2bn(serial, sizeof serial, nullptr);
        BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
        BN_free(bn);
        // The value 2 means version 3, which extensions such as subjectAltName require.
        X509_set_version(cert, 2);
        X509_gmtime_adj(X509_getm_notBefore(cert), -24 * 3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 30L * 24 * 3600);
        X509_set_pubkey(cert, key);
        const QByteArray cn = hostName.toUtf8();
        X509_NAME *name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char *>(cn.constData()), -1, -1, 0);
        // Issuer equals subject, making the certificate self-signed.
        X509_set_issuer_name(cert, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
        const QByteArray san = "DNS:" + cn;
        X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, san.constData());
        ok = ext && X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
        ok = ok && X509_sign(cert, key, EVP_sha256()) > 0;
    }
    if (ok) {
        unsigned char *der = nullptr;
        // Encodes the SubjectPublicKeyInfo as DER into a buffer OpenSSL allocates.
        const int len = i2d_PUBKEY(key, &der);
        ok = len > 0;
        if (ok) {
            m_spkiHash = QCryptographicHash::hash(QByteArray(reinterpret_cast<char *>(der), len),
                                                  QCryptographicHash::Sha256).toBase64();
            OPENSSL_free(der);
        }
    }
    if (!ok) {
        X509_free(cert);
        EVP_PKEY_free(key);
        return;
    }
    m_cert = cert;
    m_key = key;
}

EngineCertificate::~EngineCertificate()
{
    // Both free functions accept null, so an invalid object destroys cleanly.
    X509_free(m_cert);
    EVP_PKEY_free(m_key);
}
