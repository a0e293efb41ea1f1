#pragma once

// The theme's look options (alternative drawings), shape tokens (sizes in px)
// and clip tones (the numbers that tone banded clips), with their readers and
// writers. The tables are built once on first use and never change.

#include "ui/theme/ThemePalette.h"

#include <QJsonObject>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

using LookBlock = std::array<std::uint8_t, kLookOptionCount>;
using ShapeValues = std::array<float, kShapeTokenCount>;
using ClipToneNumbers = std::array<float, kClipToneCount>;

struct LookOption
{
    const char* key;                 // exact, case-sensitive
    const char* description;
    std::vector<const char*> choices; // the first is the classic drawing (index 0)
    int position;                    // byte of the look block

    int get(const LookBlock& look) const { return look[position]; }
    void set(LookBlock& look, int choice) const { look[position] = static_cast<std::uint8_t>(choice); }
};

struct ShapeToken
{
    const char* key;
    const char* description;
    int index; // into ThemePalette::shape
};

struct ClipTone
{
    const char* key;
    const char* description;
    int index; // into ThemePalette::clipTone
    double low;  // inclusive range a theme may set
    double high;
};

const std::vector<LookOption>& lookOptionTable();
const std::array<ShapeToken, kShapeTokenCount>& shapeTokenTable();
const std::array<ClipTone, kClipToneCount>& clipToneTable();

/** The string members of `object` that name an option and one of its words
    (exact) set that option; everything else keeps `defaults`. */
LookBlock readLookOptions(const QJsonObject& object, const LookBlock& defaults);

/** Members that are numbers from 0 to 64 and name a token replace its value. */
ShapeValues readShapeTokens(const QJsonObject& object, const ShapeValues& defaults);

/** The token's index, or -1 when no token has exactly that key. */
int shapeTokenIndex(QStringView name);

/** One member per token that is set (value 0 or more). */
QJsonObject shapeTokensToJson(const ShapeValues& values);

/** Members that are numbers inside their key's range replace the default. */
ClipToneNumbers readClipTones(const QJsonObject& object, const ClipToneNumbers& defaults);

/** The settings copies of the current theme: a text that is not a JSON
    object gives all choices 0 / all tokens unset. */
LookBlock lookOptionsFromJsonText(const QString& text);
ShapeValues shapeTokensFromJsonText(const QString& text);

namespace theme {

/** A template's "${if key=choice}" test, given the text after "${if ":
    true when the current palette's option `key` has the choice word `choice`
    (both sides trimmed, exact). [[ gui_thread ]] */
bool lookTestHolds(QStringView test);

/** A template's "${name|fallback}" value, given the text inside the braces:
    a set shape token rounded half up with "px", else the fallback as written.
    Empty when the text holds no "|". [[ gui_thread ]] */
QString shapeTokenText(QStringView token);

} // namespace theme
