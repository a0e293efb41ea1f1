#pragma once

// MIDI effect chain of an instrument as data, with its JSON form ("midiFx"
// of a plug-in record). Pure functions, no widgets.

#include <QJsonArray>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <span>

namespace midifx {

struct SettingSpec {
    const char* key;
    const char* label;
    float minimum;
    float maximum;
    float defaultValue;
    bool integer;
};

struct Effect {
    int32_t kind = 0; // 0 none, 1..8
    bool on = true;
    std::array<float, 16> settings{};

    void normalise();
    bool operator==(const Effect&) const = default;
};

using Chain = QList<Effect>;
constexpr int kMaxEffects = 8;

QString kindId(int32_t kind);   // machine id, empty for unknown kinds
QString kindName(int32_t kind); // display name, empty for unknown kinds
std::span<const SettingSpec> settingsOf(int32_t kind);
// An effect of the kind with every setting at its default.
Effect makeEffect(int32_t kind);

QJsonArray chainToJson(const Chain& chain);
Chain chainFromJson(const QJsonArray& a);

} // namespace midifx
