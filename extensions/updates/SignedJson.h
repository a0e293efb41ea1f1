#pragma once
// Signed download lists: an envelope {format, keyId, payload, signature} whose
// payload bytes carry an Ed25519 signature by one of the trusted keys. Nothing
// in a payload is read before its envelope is accepted. GUI
// thread in practice; the newest accepted time of each list address is kept
// in the settings.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>


namespace signedjson {

struct TrustedKey {
    QString id;           // the key id envelopes name
    QByteArray publicKey; // 32 bytes
};

/** One entry of a built-in key table. */
struct KeyEntry {
    const char* id;
    const char* hex; // 64 hex digits
};

struct Result {
    bool ok = false;
    QString error;      // the refusal reason, lower-case
    QString keyId;      // the envelope's key id once its format was accepted
    QByteArray payload; // only when accepted
};

/** Hex text decoded leniently (characters that are not hex digits are
    skipped); empty when the digits do not pair up. */
QByteArray decodeHex(const QByteArray& text);

/** The table's keys that decode to 32 bytes, in order, then the key of the
    environment variable `variable` ("id:hex") when it is well formed. An
    installed copy ignores the variable unless MORVELLAN_UPDATE_ALLOW_DEV is 1;
    honouring it and ignoring it are each logged once. */
QList<TrustedKey> trustedKeys(const KeyEntry* table, int length, const char* variable);

/** Parses bytes as one JSON object and checks it as an envelope. */
Result parse(const QByteArray& bytes, const QList<TrustedKey>& keys);

/** parse(), and then for an accepted list read from `address`: its payload's
    "published" time (ISO 8601) older than the newest one accepted from that
    address on this machine is refused ("This list is older than the one
    already read."); a newer one is remembered in the settings. A payload
    without a readable time is not compared. */
Result parse(const QByteArray& bytes, const QList<TrustedKey>& keys, const QUrl& address);

/** Checks an envelope already parsed into an object. */
Result verifyEnvelope(const QJsonObject& envelope, const QList<TrustedKey>& keys);

} // namespace signedjson
