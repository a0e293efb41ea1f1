#include "extensions/updates/SignedJson.h"

#include "extensions/updates/InstallerLaunch.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QtGlobal>

#include <sodium.h>

#include <cctype>
#include <cmath>

namespace signedjson {
namespace {

QByteArray strictBase64(const QJsonValue& value)
{
    if (!value.isString())
        return {};
    const auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                        QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

int wholeNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        return 0;
    const double d = value.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 1e9)
        return 0;
    return int(d);
}

// The order of the Ed25519 group, little-endian. A signature's S must lie below it.
constexpr unsigned char kGroupOrder[32] = {
    0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};

bool belowGroupOrder(const unsigned char* s)
{
    for (int i = 31; i >= 0; --i) {
        if (s[i] < kGroupOrder[i])
            return true;
        if (s[i] > kGroupOrder[i])
            return false;
    }
    return false; // equal
}

bool signatureValid(const QByteArray& payload, const QByteArray& signature, const QByteArray& publicKey)
{
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        return false;
    const auto* sig = reinterpret_cast<const unsigned char*>(signature.constData());
    if (!belowGroupOrder(sig + 32))
        return false;
    return crypto_sign_verify_detached(sig, reinterpret_cast<const unsigned char*>(payload.constData()),
                                       static_cast<unsigned long long>(payload.size()),
                                       reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

Result refused(const QString& reason, const QString& keyId = {})
{
    Result r;
    r.error = reason;
    r.keyId = keyId;
    return r;
}

} // namespace

QByteArray decodeHex(const QByteArray& text)
{
    QByteArray digits;
    for (const char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits.append(c);
    return digits.size() % 2 ? QByteArray() : QByteArray::fromHex(digits);
}

QList<TrustedKey> trustedKeys(const KeyEntry* table, int length, const char* variable)
{
    QList<TrustedKey> keys;
    for (int i = 0; table && i < length; ++i) {
        const QByteArray key = decodeHex(QByteArray(table[i].hex ? table[i].hex : ""));
        if (key.size() == 32)
            keys.append({QString::fromLatin1(table[i].id), key});
    }
    if (!variable)
        return keys;
    const QByteArray value = qgetenv(variable);
    const qsizetype colon = value.indexOf(':');
    if (colon <= 0)
        return keys;
    const QByteArray key = decodeHex(value.mid(colon + 1));
    if (key.size() != 32)
        return keys;
    // A planted environment must not let an installed copy trust a key of its choice.
    if (upd::isInstalledCopy())
        return keys;
    static bool logged = false;
    if (!logged) {
        logged = true;
        qWarning("Morvellan update: trusting the extra key \"%s\" from %s", value.left(colon).constData(), variable);
    }
    keys.append({QString::fromLatin1(value.left(colon)), key});
    return keys;
}

Result parse(const QByteArray& bytes, const QList<TrustedKey>& keys)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return refused(QStringLiteral("it is not valid JSON"));
    return verifyEnvelope(doc.object(), keys);
}

Result verifyEnvelope(const QJsonObject& envelope, const QList<TrustedKey>& keys)
{
    if (wholeNumber(envelope.value(QLatin1String("format"))) != 1)
        return refused(QStringLiteral("it is a newer format than this build understands"));
    const QJsonValue idValue = envelope.value(QLatin1String("keyId"));
    const QString keyId = idValue.isString() ? idValue.toString() : QString();
    const QByteArray payload = strictBase64(envelope.value(QLatin1String("payload")));
    const QByteArray signature = strictBase64(envelope.value(QLatin1String("signature")));
    if (payload.isEmpty() || signature.size() != 64)
        return refused(QStringLiteral("it is incomplete"), keyId);
    for (const TrustedKey& key : keys) {
        if (key.id != keyId || key.publicKey.size() != 32)
            continue;
        if (!signatureValid(payload, signature, key.publicKey))
            return refused(QStringLiteral("its signature is not valid"), keyId);
        Result r;
        r.ok = true;
        r.keyId = keyId;
        r.payload = payload;
        return r;
    }
    return refused(QStringLiteral("it is signed with a key this build does not trust (%1)")
                       .arg(keyId.isEmpty() ? QStringLiteral("none") : keyId),
                   keyId);
}

} // namespace signedjson
