/*
 * Reads JSON values with a fallback in place of an error. The look-ups by key fetch the value and
 * hand it to the single-value readers, where a missing key arrives as an undefined value and so
 * fails the type test like any wrong type. The numeric helpers at the end settle range and NaN
 * before a value is narrowed or stored.
 */
#include "model/JsonFields.h"

#include <cmath>
#include <limits>

namespace morvellan {

bool jsonBool(const QJsonValue& v, bool def)
{
    return v.isBool() ? v.toBool() : def;
}

bool valueToInt32(const QJsonValue& v, int32_t* out)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    // Fractions are refused here, not rounded: 3.5 makes jsonInt give its default, while jsonInt64
    // truncates it to 3.
    if (!std::isfinite(d) || d != std::trunc(d))
        return false;
    if (d < double(std::numeric_limits<int32_t>::min()) || d > double(std::numeric_limits<int32_t>::max()))
        return false;
    *out = int32_t(d);
    return true;
}

int32_t jsonInt(const QJsonValue& v, int32_t def)
{
    int32_t r = def;
    return valueToInt32(v, &r) ? r : def;
}

int64_t doubleToInt64(double v)
{
    // Clamp in the double domain first: converting an out-of-range double is undefined.
    if (std::isnan(v))
        return 0;
    // The largest int64 is 2^63 - 1, which a double cannot hold, so the limit is 2^63 itself and
    // the test must include equality.
    constexpr double kTop = 9223372036854775808.0; // 2^63
    if (v >= kTop)
        return std::numeric_limits<int64_t>::max();
    if (v <= -kTop)
        return std::numeric_limits<int64_t>::min();
    return int64_t(v);
}

int64_t jsonInt64(const QJsonValue& v, int64_t def)
{
    if (!v.isDouble())
        return def;
    return doubleToInt64(v.toDouble());
}

bool jsonBool(const QJsonObject& o, const QString& key, bool def) { return jsonBool(o.value(key), def); }
int32_t jsonInt(const QJsonObject& o, const QString& key, int32_t def) { return jsonInt(o.value(key), def); }
int64_t jsonInt64(const QJsonObject& o, const QString& key, int64_t def) { return jsonInt64(o.value(key), def); }
double jsonDouble(const QJsonObject& o, const QString& key, double def) { return numberOr(o.value(key), def); }
bool jsonBool(const QJsonObject& o, QLatin1StringView key, bool def) { return jsonBool(o.value(key), def); }
int32_t jsonInt(const QJsonObject& o, QLatin1StringView key, int32_t def) { return jsonInt(o.value(key), def); }
int64_t jsonInt64(const QJsonObject& o, QLatin1StringView key, int64_t def) { return jsonInt64(o.value(key), def); }
double jsonDouble(const QJsonObject& o, QLatin1StringView key, double def) { return numberOr(o.value(key), def); }

QList<int32_t> noteLanesFromJson(const QJsonArray& a)
{
    QList<int32_t> out;
    bool seen[128] = {};
    for (const QJsonValue v : a) {
        int32_t n = 0;
        // The range tests must come before seen[n], which has only 128 entries. For example [60,
        // 200, 60, 36.5, 36] gives 60, 36.
        if (!valueToInt32(v, &n) || n < 0 || n > 127 || seen[n])
            continue;
        seen[n] = true;
        out.append(n);
    }
    return out;
}

QJsonArray noteLanesToJson(const QList<int32_t>& lanes)
{
    QJsonArray a;
    for (int32_t n : lanes)
        a.append(n);
    return a;
}

QString jsonString(const QJsonObject& o, QLatin1StringView key)
{
    const QJsonValue v = o.value(key);
    return v.isString() ? v.toString() : QString();
}

QJsonArray jsonArray(const QJsonObject& o, QLatin1StringView key)
{
    return o.value(key).toArray();
}

QJsonObject jsonObject(const QJsonObject& o, QLatin1StringView key)
{
    return o.value(key).toObject();
}

double numberOr(const QJsonValue& v, double def)
{
    return v.isDouble() ? v.toDouble() : def;
}

// Infinities become the largest finite float of their sign; NaN fails both comparisons and stays
// NaN.
float narrowToFloat(double v)
{
    constexpr double kMax = double(std::numeric_limits<float>::max());
    if (v > kMax)
        return std::numeric_limits<float>::max();
    if (v < -kMax)
        return -std::numeric_limits<float>::max();
    return float(v);
}

double clampKeepNaN(double v, double lo, double hi)
{
    if (std::isnan(v))
        return v;
    return v < lo ? lo : (v > hi ? hi : v);
}

// For callers that need a usable number even from NaN; clampKeepNaN lets it through instead.
double clampNaNTo(double v, double lo, double hi, double nanValue)
{
    if (std::isnan(v))
        return nanValue;
    return v < lo ? lo : (v > hi ? hi : v);
}

} // namespace morvellan
