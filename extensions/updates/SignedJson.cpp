/*
 * Decides whether a downloaded list is accepted: it reads the envelope, decodes its Base64 texts,
 * finds the key its id names and verifies the Ed25519 signature over the decoded payload. Both
 * JSON readers fill the same Fields, and check() is the one place that accepts, so parse() and
 * verifyEnvelope() apply the same rules. The parse() overload with an address adds the age check
 * after acceptance and is the one that touches the settings. A refusal comes back as a Result with
 * a reason and an empty payload.
 */
#include "extensions/updates/SignedJson.h"

#include "extensions/updates/InstallerLaunch.h"
#include "extensions/updates/ParallelParts.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonValue>
#include <QSettings>
#include <QUrl>
#include <QtGlobal>

#include <simdjson.h>
#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

namespace signedjson {
namespace {

// Texts from this size on are decoded in pieces on several threads.
constexpr qsizetype kPieceChars = qsizetype(1) << 20;
constexpr unsigned kMostPieces = 8;

// Invalid text and empty text both come back empty; check() refuses either.
QByteArray decodeWhole(const QByteArray& text)
{
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

// Standard Base64 decoded strictly: empty when the text is not valid. Pieces start
// at multiples of four characters, where the decoder holds no bits, so pieces that
// decode whole give the bytes the whole text gives; any doubt decodes it whole.
QByteArray strictBase64(const QByteArray& text)
{
    const unsigned pieces = parallelparts::partsFor(text.size(), kPieceChars, kMostPieces);
    if (pieces < 2)
        return decodeWhole(text);
    // Rounded down to a multiple of 4. With 3,000,000 characters in 2 pieces, step is 1,500,000
    // and piece 1 writes from byte 1,125,000; out starts with 2,625,000 bytes and, without
    // padding, is cut to 2,250,000 at the end.
    const qsizetype step = text.size() / pieces / 4 * 4;
    QByteArray out(step / 4 * 3 * (pieces - 1) + text.size() - step * (pieces - 1), Qt::Uninitialized);
    // -1 marks a piece that did not decode. Pieces touch separate elements and separate ranges of
    // out, so they need no lock; out must stay unshared, or begin() would detach inside the
    // threads.
    std::vector<qsizetype> written(pieces, -1);
    const auto decodePiece = [&](unsigned i) {
        const qsizetype from = step * i;
        const qsizetype length = i + 1 < pieces ? step : text.size() - from;
        const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromRawData(text.constData() + from, length),
                                                            QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return;
        std::copy(decoded.decoded.cbegin(), decoded.decoded.cend(), out.begin() + from / 4 * 3);
        written[i] = decoded.decoded.size();
    };
    parallelparts::runParts(pieces, decodePiece);
    for (unsigned i = 0; i + 1 < pieces; ++i)
        if (written[i] != step / 4 * 3) // padding or a bad character inside: the whole text decides
            return decodeWhole(text);
    // The pieces before it decoded whole, so a failure in the last one means the text is invalid.
    if (written.back() < 0)
        return {};
    out.truncate(step / 4 * 3 * (pieces - 1) + written.back());
    return out;
}

// Gives 0, which check() refuses as a format, for 1.5, 1e10 or an infinite value. The range test
// comes before the cast because converting a double that int cannot hold is undefined.
int wholeNumber(double d)
{
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 1e9)
        return 0;
    return int(d);
}

// The members of an envelope as read, before any check.
struct Fields {
    int format = 0;
    QString keyId;
    QByteArray payload; // the Base64 text; empty when not a string
    QByteArray signature;
};

// A missing member or one of the wrong type leaves its field at 0 or empty instead of failing
// here.
Fields fieldsOf(const QJsonObject& envelope)
{
    const auto text = [&](const char* name) {
        const QJsonValue value = envelope.value(QLatin1String(name));
        return value.isString() ? value.toString().toLatin1() : QByteArray();
    };
    Fields f;
    const QJsonValue format = envelope.value(QLatin1String("format"));
    f.format = format.isDouble() ? wholeNumber(format.toDouble()) : 0;
    const QJsonValue id = envelope.value(QLatin1String("keyId"));
    f.keyId = id.isString() ? id.toString() : QString();
    f.payload = text("payload");
    f.signature = text("signature");
    return f;
}

// As Qt's reader takes them: the last of repeated members counts. The texts point
// into the parser, which must outlive them. Text that is not Latin-1 is no Base64
// either way, so the UTF-8 bytes stand in for Qt's Latin-1 conversion.
Fields fieldsOf(simdjson::dom::object envelope)
{
    Fields f;
    for (const simdjson::dom::key_value_pair member : envelope) {
        const std::string_view key = member.key;
        std::string_view text;
        const bool isText = member.value.get_string().get(text) == simdjson::SUCCESS;
        // A repeated member overwrites the field even with a wrong type: format 1 followed by
        // format "x" ends as 0.
        if (key == "format") {
            double d = 0.0;
            f.format = member.value.is_number() && member.value.get_double().get(d) == simdjson::SUCCESS ? wholeNumber(d) : 0;
        } else if (key == "keyId") {
            f.keyId = isText ? QString::fromUtf8(text.data(), qsizetype(text.size())) : QString();
        } else if (key == "payload") {
            f.payload = isText ? QByteArray::fromRawData(text.data(), qsizetype(text.size())) : QByteArray();
        } else if (key == "signature") {
            f.signature = isText ? QByteArray::fromRawData(text.data(), qsizetype(text.size())) : QByteArray();
        }
    }
    return f;
}

// The order of the Ed25519 group, little-endian. A signature's S must lie below it.
constexpr unsigned char kGroupOrder[32] = {
    0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};

// Compares from byte 31 down, since the most significant byte is last. The verification equation
// also holds for S plus the group order, so without this bound one signature could be written in a
// second form.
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

// Needs a 64-byte signature and a 32-byte key, which check() makes sure of; the raw pointers carry
// no length. The signature is R in bytes 0 to 31 and S from byte 32.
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
    const auto hexDigit = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    // Pure hex goes straight to fromHex(). An odd count is refused first, as fromHex() would
    // accept it.
    if (std::all_of(text.cbegin(), text.cend(), hexDigit))
        return text.size() % 2 ? QByteArray() : QByteArray::fromHex(text);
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
        // A null or malformed hex text fails the size test, so that entry is left out and the rest
        // of the table still counts.
        const QByteArray key = decodeHex(QByteArray(table[i].hex ? table[i].hex : ""));
        if (key.size() == 32)
            keys.append({QString::fromLatin1(table[i].id), key});
    }
    if (!variable)
        return keys;
    const QByteArray value = qgetenv(variable);
    const qsizetype colon = value.indexOf(':');
    // Refuses an unset variable or missing colon (-1) and an empty id (0).
    if (colon <= 0)
        return keys;
    const QByteArray key = decodeHex(value.mid(colon + 1));
    if (key.size() != 32)
        return keys;
    // A planted environment must not let an installed copy trust a key of its choice.
    bool allowed = false;
    const bool developer = qEnvironmentVariableIntValue("MORVELLAN_UPDATE_ALLOW_DEV", &allowed) == 1 && allowed;
    if (upd::isInstalledCopy() && !developer) {
        static bool refusalLogged = false;
        if (!refusalLogged) {
            refusalLogged = true;
            qWarning("Morvellan update: an installed copy does not trust the extra key \"%s\" from %s",
                     value.left(colon).constData(), variable);
        }
        return keys;
    }
    static bool logged = false;
    if (!logged) {
        logged = true;
        qWarning("Morvellan update: trusting the extra key \"%s\" from %s (%s)", value.left(colon).constData(), variable,
                 developer ? "MORVELLAN_UPDATE_ALLOW_DEV=1" : "a development build");
    }
    // Appended last, so a table key with the same id is met first in check() and decides.
    keys.append({QString::fromLatin1(value.left(colon)), key});
    return keys;
}

namespace {

Result check(const Fields& envelope, const QList<TrustedKey>& keys)
{
    if (envelope.format != 1)
        return refused(QStringLiteral("it is a newer format than this build understands"));
    const QString& keyId = envelope.keyId;
    const QByteArray payload = strictBase64(envelope.payload);
    const QByteArray signature = strictBase64(envelope.signature);
    // The size test must come before signatureValid(), which reads 64 bytes unchecked.
    if (payload.isEmpty() || signature.size() != 64)
        return refused(QStringLiteral("it is incomplete"), keyId);
    for (const TrustedKey& key : keys) {
        if (key.id != keyId || key.publicKey.size() != 32)
            continue;
        // The first 32-byte key with the envelope's id settles the matter; a later key with the
        // same id is not tried.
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

} // namespace

Result parse(const QByteArray& bytes, const QList<TrustedKey>& keys)
{
    // The Fields point into this parser, so it has to live until check() has decoded them; the
    // payload in the Result has bytes of its own.
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(bytes.constData(), size_t(bytes.size())).get(root) == simdjson::SUCCESS) {
        simdjson::dom::object envelope;
        if (root.get_object().get(envelope) != simdjson::SUCCESS)
            return refused(QStringLiteral("it is not valid JSON"));
        return check(fieldsOf(envelope), keys);
    }
    // The fast reader is stricter than Qt's; what it refuses, Qt's reader decides.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return refused(QStringLiteral("it is not valid JSON"));
    return check(fieldsOf(doc.object()), keys);
}

Result verifyEnvelope(const QJsonObject& envelope, const QList<TrustedKey>& keys)
{
    return check(fieldsOf(envelope), keys);
}

namespace {

// Without the query, fragment and user info, the same list fetched with another query shares one
// stored time. Percent-encoding turns the slashes of the address into %2F, since QSettings reads a
// slash as a group separator.
QString publishedKey(const QUrl& address)
{
    const QString where = address.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
    return QStringLiteral("signedLists/published/") + QString::fromLatin1(QUrl::toPercentEncoding(where));
}

// The payload's top-level "published" time in ms since the epoch; 0 when it has none.
qint64 publishedTime(const QByteArray& payload)
{
    simdjson::dom::parser parser;
    simdjson::dom::object root;
    std::string_view text;
    if (parser.parse(payload.constData(), size_t(payload.size())).get_object().get(root) != simdjson::SUCCESS ||
        root["published"].get_string().get(text) != simdjson::SUCCESS)
        return 0;
    // "1970-01-01T00:00:01Z" becomes 1000; unreadable text falls to 0, which parse() takes as no
    // time.
    const QDateTime when = QDateTime::fromString(QString::fromUtf8(text.data(), qsizetype(text.size())), Qt::ISODateWithMs);
    return when.isValid() ? when.toMSecsSinceEpoch() : 0;
}

} // namespace

Result parse(const QByteArray& bytes, const QList<TrustedKey>& keys, const QUrl& address)
{
    Result r = parse(bytes, keys);
    // Leaves before the settings are opened, so a refused list cannot move the stored time.
    if (!r.ok || address.isEmpty())
        return r;
    const qint64 published = publishedTime(r.payload);
    if (published == 0)
        return r;
    QSettings settings;
    const QString key = publishedKey(address);
    // An address without a stored time reads as 0, so a first list dated after 1970 passes. An
    // equal time passes too, which lets the same list be read again.
    if (published < settings.value(key).toLongLong())
        return refused(QStringLiteral("This list is older than the one already read."), r.keyId);
    settings.setValue(key, published);
    return r;
}

} // namespace signedjson
