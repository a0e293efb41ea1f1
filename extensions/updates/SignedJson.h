#pragma once
// Signed download lists: an envelope {format, keyId, payload, signature} whose
// payload bytes carry an Ed25519 signature by one of the trusted keys. Nothing
// in a payload is read before its envelope is accepted. Pure functions; GUI
// thread in practice, no state but the once-only log line of the extra key.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>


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
    installed copy ignores the variable; honouring it is logged once. */
QList<TrustedKey> trustedKeys(const KeyEntry* table, int length, const char* variable);

/** Parses bytes as one JSON object and checks it as an envelope. */
Result parse(const QByteArray& bytes, const QList<TrustedKey>& keys);

/** Checks an envelope already parsed into an object. */
Result verifyEnvelope(const QJsonObject& envelope, const QList<TrustedKey>& keys);

} // namespace signedjson
