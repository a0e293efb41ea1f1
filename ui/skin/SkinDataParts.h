#pragma once

// Data parts: a skin slot drawn without code from the Look's skin.json, as one
// rounded plate filled and outlined, with the host's mark over it when asked.
// Rules pick the colours and radius by the request's facts; later rules
// override earlier ones. Parsing reports the first problem as one message.

#include "ui/skin/SkinRequest.h"

#include <QColor>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

class QPainter;

namespace skinparts {

struct ColourSpec
{
    std::uint8_t kind = 0; // 0 unset, 1 none, 2 role, 3 literal, 4 fact
    std::int32_t role = -1;
    QColor colour;
    QByteArray fact;
};

struct FactTest
{
    QByteArray name;
    QList<QJsonValue> values; // none: never holds
};

struct DataRule
{
    QList<FactTest> tests;
    ColourSpec fill, edge, ink, lamp;
    std::int32_t lighter = 0;
    std::int32_t darker = 0;
    std::int32_t radiusToken = -2; // -2 no radius, -1 a number, else a shape token
    double radius = 0.0;
    double radiusDefault = 0.0;
};

struct DataPart
{
    bool present = false;
    std::int32_t radiusToken = -1;
    double radius = 0.0;
    double radiusDefault = 0.0;
    std::array<double, 4> inset {}; // left, top, right, bottom
    double edgeWidth = 1.0;
    bool glyphHost = false;
    QList<DataRule> rules;
};

/** The host's mark over a plate: painter, request, ink, lamp. */
using MarkPainter = void (*)(QPainter&, const Request&, const QColor&, const QColor&);

/** One mark painter per slot, all null at start (the cap's host installs its own). */
std::array<MarkPainter, 31>& markPainters();

/** Reads one data part for `slot`; false with `error` on the first problem.
    Facts a rule asks for that the slot lacks add a warning when `warnings` is given. */
bool parseDataPart(int slot, const QJsonObject& part, DataPart& out, QString& error, QStringList* warnings);

/** Reads a colour value: "none", "#rrggbb"/"#aarrggbb", "@<colour fact>" or a role name. */
bool parseColourValue(const QJsonValue& value, ColourSpec& out, QString& error, int slot);

/** Draws the part for the request (a transparent picture when no colour applies). */
QPixmap renderDataPart(const DataPart& part, const Request& request);

} // namespace skinparts
