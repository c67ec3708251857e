// Certificates made at test time with OpenSSL: a certificate authority and the server
// certificates it issues (P-256 keys, PEM text). Tests that use it link OpenSSL.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace testcert {

// As the program initialises OpenSSL on its first use: without the exit handler, so threads that
// end after it still free their error state. Made before the first certificate, which would
// otherwise initialise OpenSSL with the handler.
inline EVP_PKEY* newKey()
{
    static const bool initialised = OPENSSL_init_ssl(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
    (void)initialised;
    return EVP_EC_gen("P-256");
}

inline QByteArray pemOfKey(EVP_PKEY* key)
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    QByteArray result(data, length);
    BIO_free(bio);
    return result;
}

inline QByteArray pemOfCertificate(X509* certificate)
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificate);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    QByteArray result(data, length);
    BIO_free(bio);
    return result;
}

// A certificate and its private key, both PEM.
struct Issued {
    QByteArray certificate;
    QByteArray key;
    // The form the socket's certificate setting takes: key and certificate in one block.
    QByteArray identity() const { return key + certificate; }
};

class Authority {
public:
    explicit Authority(const QString& name = QStringLiteral("Brivanta Test CA"))
        : key_(newKey(), EVP_PKEY_free)
        , certificate_(X509_new(), X509_free)
    {
        X509* ca = certificate_.get();
        fill(ca, name, -1, 30);
        X509_set_issuer_name(ca, X509_get_subject_name(ca));
        X509_set_pubkey(ca, key_.get());
        addExtension(ca, ca, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign");
        addExtension(ca, ca, NID_subject_key_identifier, "hash");
        X509_sign(ca, key_.get(), EVP_sha256());
    }

    QByteArray certificatePEM() const { return pemOfCertificate(certificate_.get()); }

    // A server certificate for `dnsNames` and `addresses`, valid from `fromDays` to `toDays`
    // days from now (negative: in the past).
    Issued issue(const QStringList& dnsNames,
                 const QStringList& addresses = {QStringLiteral("127.0.0.1"),
                                                 QStringLiteral("::1")},
                 int fromDays = -1, int toDays = 30) const
    {
        std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key(newKey(), EVP_PKEY_free);
        std::unique_ptr<X509, void (*)(X509*)> certificate(X509_new(), X509_free);
        X509* leaf = certificate.get();
        fill(leaf, dnsNames.value(0, QStringLiteral("server")), fromDays, toDays);
        X509_set_issuer_name(leaf, X509_get_subject_name(certificate_.get()));
        X509_set_pubkey(leaf, key.get());
        QStringList names;
        for (const QString& name : dnsNames)
            names << QStringLiteral("DNS:") + name;
        for (const QString& address : addresses)
            names << QStringLiteral("IP:") + address;
        addExtension(leaf, certificate_.get(), NID_basic_constraints, "critical,CA:FALSE");
        addExtension(leaf, certificate_.get(), NID_ext_key_usage, "serverAuth");
        // Every authority a test makes has the same name: the key identifier is what lets a
        // process that trusts several of them find this one.
        addExtension(leaf, certificate_.get(), NID_authority_key_identifier, "keyid:always");
        if (!names.isEmpty())
            addExtension(leaf, certificate_.get(), NID_subject_alt_name,
                         names.join(QLatin1Char(',')).toLatin1().constData());
        X509_sign(leaf, key_.get(), EVP_sha256());
        return Issued{pemOfCertificate(leaf), pemOfKey(key.get())};
    }

private:
    static void fill(X509* certificate, const QString& commonName, int fromDays, int toDays)
    {
        X509_set_version(certificate, 2);
        unsigned char serial[8];
        RAND_bytes(serial, sizeof serial);
        serial[0] &= 0x7f;
        BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
        BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate));
        BN_free(number);
        X509_gmtime_adj(X509_getm_notBefore(certificate), long(fromDays) * 86400);
        X509_gmtime_adj(X509_getm_notAfter(certificate), long(toDays) * 86400);
        X509_NAME* subject = X509_get_subject_name(certificate);
        const QByteArray name = commonName.toUtf8();
        X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(name.constData()), -1,
                                   -1, 0);
    }

    static void addExtension(X509* certificate, X509* issuer, int nid, const char* value)
    {
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        if (extension) {
            X509_add_ext(certificate, extension, -1);
            X509_EXTENSION_free(extension);
        }
    }

    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key_;
    std::unique_ptr<X509, void (*)(X509*)> certificate_;
};

} // namespace testcert
