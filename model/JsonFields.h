#pragma once

// Tolerant readers for the scalar keys of the project file's JSON objects.
// A missing key or a value of another JSON type gives the default.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QLatin1StringView>
#include <QString>

#include <cstdint>

namespace morvellan {

bool jsonBool(const QJsonObject& o, const QString& key, bool def);
// Whole numbers within the signed 32-bit range only.
int32_t jsonInt(const QJsonObject& o, const QString& key, int32_t def);
// Read as a double, truncated toward zero, clamped to the 64-bit range.
int64_t jsonInt64(const QJsonObject& o, const QString& key, int64_t def);
double jsonDouble(const QJsonObject& o, const QString& key, double def);

// The same with Latin-1 keys, which the record readers use (faster look-ups).
bool jsonBool(const QJsonObject& o, QLatin1StringView key, bool def);
int32_t jsonInt(const QJsonObject& o, QLatin1StringView key, int32_t def);
int64_t jsonInt64(const QJsonObject& o, QLatin1StringView key, int64_t def);
double jsonDouble(const QJsonObject& o, QLatin1StringView key, double def);

// MIDI note numbers 0..127, each kept once, in order of first occurrence.
QList<int32_t> noteLanesFromJson(const QJsonArray& a);
QJsonArray noteLanesToJson(const QList<int32_t>& lanes);

// Small helpers shared by the record readers.
QString jsonString(const QJsonObject& o, QLatin1StringView key);   // empty for non-strings
QJsonArray jsonArray(const QJsonObject& o, QLatin1StringView key); // empty for non-arrays
QJsonObject jsonObject(const QJsonObject& o, QLatin1StringView key);
bool jsonBool(const QJsonValue& v, bool def);
int32_t jsonInt(const QJsonValue& v, int32_t def);
int64_t jsonInt64(const QJsonValue& v, int64_t def);
bool valueToInt32(const QJsonValue& v, int32_t* out);           // whole number within int32
double numberOr(const QJsonValue& v, double def);               // a JSON number, else def
int64_t doubleToInt64(double v);                                // truncate, clamp, NaN -> 0
float narrowToFloat(double v);                                 // clamped to the float range
double clampKeepNaN(double v, double lo, double hi);
double clampNaNTo(double v, double lo, double hi, double nanValue);

} // namespace morvellan
