// A fixed Ed25519 test key for the fuzz drivers of signed lists, and the
// envelope the list readers take.
#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <sodium.h>

#include <cstdlib>

namespace fuzzsign {

class TestKey
{
public:
    TestKey(unsigned char seedByte, const QString& keyId)
        : id(keyId)
    {
        unsigned char seed[crypto_sign_SEEDBYTES] = {seedByte};
        if (sodium_init() < 0 || crypto_sign_seed_keypair(publicKey, secretKey, seed) != 0)
            std::abort();
    }

    /** The public key as 64 hex digits. */
    QByteArray publicHex() const
    {
        return QByteArray(reinterpret_cast<const char*>(publicKey), sizeof publicKey).toHex();
    }

    /** The payload wrapped and signed as a list is served. */
    QByteArray envelope(const QByteArray& payload) const
    {
        unsigned char sig[crypto_sign_BYTES];
        crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(payload.constData()),
                             static_cast<unsigned long long>(payload.size()), secretKey);
        const QJsonObject o{{QStringLiteral("format"), 1},
                            {QStringLiteral("keyId"), id},
                            {QStringLiteral("payload"), QString::fromLatin1(payload.toBase64())},
                            {QStringLiteral("signature"),
                             QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(sig), sizeof sig).toBase64())}};
        return QJsonDocument(o).toJson(QJsonDocument::Compact);
    }

    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];

private:
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    QString id;
};

} // namespace fuzzsign
