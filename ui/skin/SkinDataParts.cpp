/*
 * Turns the JSON description of a skin part into a DataPart and draws it for a request.
 * parseDataPart checks colours, tokens and rules once and reports the first error as text.
 * renderDataPart then tests the rules against the request's facts, merges those that apply, and
 * paints plate, edge and mark in that order. Palette roles and shape tokens are stored as indices
 * and looked up at drawing time, so a parsed part follows a change of theme.
 */
#include "ui/skin/SkinDataParts.h"

#include "ui/skin/SlotCatalogue.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"

#include <QJsonArray>
#include <QPainter>
#include <QPen>

#include <cmath>
#include <limits>

namespace skinparts {
namespace {

const QString kColourMessage = QStringLiteral(
    "a colour must be a role name, \"#rrggbb\", \"#aarrggbb\", \"@<fact>\" or \"none\"");

// A test holds when one of its values equals the fact in both type and content: the number 1 does
// not match a true flag. Kind 0 is text, 1 a number and 2 a flag kept as a number. A fact the
// request lacks, or an empty value list, makes the test fail.
bool holds(const FactTest& test, const Request& request)
{
    const Fact* fact = request.fact(test.name);
    if (!fact)
        return false;
    for (const QJsonValue& v : test.values) {
        if (fact->kind == 0 && v.isString() && v.toString().toUtf8() == fact->text)
            return true;
        if (fact->kind == 1 && v.isDouble() && v.toDouble() == fact->number)
            return true;
        if (fact->kind == 2 && v.isBool() && v.toBool() == (fact->number != 0.0))
            return true;
    }
    return false;
}

// Kinds 0 (not set) and 1 ("none") both give an invalid colour, which the drawing code takes as
// nothing to paint. They differ only while rules are merged.
QColor resolve(const ColourSpec& spec, const Request& request)
{
    switch (spec.kind) {
    case 2: return currentPalette().colors[spec.role];
    case 3: return spec.colour;
    case 4: {
        const Fact* fact = request.fact(spec.fact);
        if (!fact || fact->kind != 1 || !std::isfinite(fact->number))
            return QColor(); // a colour fact that is no finite number is no colour
        // The low 24 bits, whatever the higher ones hold.
        const double n = std::fmod(std::trunc(fact->number), 4294967296.0);
        // fmod first brings the number within 32 bits, since casting an oversized double to an
        // integer is undefined. Negative numbers wrap as in two's complement: -1 becomes
        // 4294967295, whose low 24 bits are white.
        const auto bits = static_cast<std::uint32_t>(static_cast<std::int64_t>(n < 0 ? n + 4294967296.0 : n));
        return QColor::fromRgba(0xFF000000u | (bits & 0xFFFFFFu));
    }
    default: return QColor();
    }
}

double radiusOf(int token, double number, double fallback)
{
    if (token == -1)
        return number;
    // A negative shape value in the palette means the fallback applies. The token must be a valid
    // index here; the caller filters out a rule's -2.
    const float value = currentPalette().shape[token];
    return value >= 0.0f ? double(value) : fallback;
}

int wholeNumber(const QJsonValue& v)
{
    // toInt gives its default for a fraction too, so 120.5 becomes 0, which the merge ignores.
    return v.isDouble() ? v.toInt(0) : 0;
}

} // namespace

std::array<MarkPainter, 31>& markPainters()
{
    // Value-initialised, so a slot has a null painter until one is stored, and renderDataPart then
    // draws no mark.
    static std::array<MarkPainter, 31> painters {};
    return painters;
}

// `out` is written only on success, so a failed parse leaves the caller's colour as it was.
bool parseColourValue(const QJsonValue& value, ColourSpec& out, QString& error, int slot)
{
    if (!value.isString()) {
        error = kColourMessage;
        return false;
    }
    const QString text = value.toString().trimmed();
    ColourSpec spec;
    if (text == QLatin1String("none")) {
        // "none" needs a kind of its own: it removes a colour set by an earlier rule, whereas an
        // unset colour (kind 0) leaves that one in place.
        spec.kind = 1;
    } else if (text.startsWith(QLatin1Char('@'))) {
        const QByteArray name = text.mid(1).toUtf8();
        const FactDoc* fact = slotFact(slot, name);
        if (!fact || !isColourFact(*fact)) {
            error = QStringLiteral("this slot has no colour fact \"%1\"").arg(text.mid(1));
            return false;
        }
        spec.kind = 4;
        spec.fact = name;
    } else if (text.startsWith(QLatin1Char('#'))) {
        const QColor c = QColor::fromString(text);
        // QColor also reads forms such as #rgb, so the length is checked as well: 7 characters
        // with the #, or 9 with alpha.
        if (!c.isValid() || (text.size() != 7 && text.size() != 9)) {
            error = QStringLiteral("\"%1\" is not a colour (use #rrggbb or #aarrggbb)").arg(text);
            return false;
        }
        spec.kind = 3;
        spec.colour = c;
    } else {
        const int role = paletteRoleIndex(text);
        if (role < 0) {
            error = QStringLiteral("this build has no colour role \"%1\"").arg(text);
            return false;
        }
        spec.kind = 2;
        spec.role = role;
    }
    out = spec;
    return true;
}

bool parseDataPart(int slot, const QJsonObject& part, DataPart& out, QString& error, QStringList* warnings)
{
    // Starts from a fresh part so that nothing of an earlier parse remains; `present` is set only
    // once everything has been read.
    out = DataPart {};
    const QJsonValue radius = part.value(QLatin1String("radius"));
    if (radius.isString()) {
        out.radiusToken = shapeTokenIndex(radius.toString());
        if (out.radiusToken < 0) {
            error = QStringLiteral("this build has no shape token \"%1\"").arg(radius.toString());
            return false;
        }
    } else if (radius.isDouble()) {
        out.radius = radius.toDouble();
    } else if (!radius.isUndefined()) {
        error = QStringLiteral("\"radius\" must be a shape token or a number");
        return false;
    }
    // Used only when the radius is a token for which the palette holds a negative value.
    out.radiusDefault = part.value(QLatin1String("radiusDefault")).toDouble(0.0);

    const QJsonValue inset = part.value(QLatin1String("inset"));
    if (inset.isDouble()) {
        out.inset.fill(inset.toDouble());
    } else if (inset.isArray() && inset.toArray().size() == 4) {
        // The length must be exactly four; an element that is no number counts as 0.
        const QJsonArray a = inset.toArray();
        for (int i = 0; i < 4; ++i)
            out.inset[std::size_t(i)] = a.at(i).toDouble(0.0);
    } else if (!inset.isUndefined()) {
        error = QStringLiteral("\"inset\" must be a number or [left, top, right, bottom]");
        return false;
    }
    out.edgeWidth = part.value(QLatin1String("edgeWidth")).toDouble(1.0);

    const QJsonValue glyph = part.value(QLatin1String("glyph"));
    const QString glyphText = glyph.isString() ? glyph.toString() : QStringLiteral("none");
    if (glyphText == QLatin1String("host"))
        out.glyphHost = true;
    else if (glyphText != QLatin1String("none")) {
        error = QStringLiteral("\"glyph\" must be \"host\" or \"none\"");
        return false;
    }

    const QJsonValue rules = part.value(QLatin1String("rules"));
    if (!rules.isArray()) {
        error = QStringLiteral("a data part needs a \"rules\" list");
        return false;
    }
    const char* slotName = slot >= 0 && slot < int(slotCatalogue().size()) ? slotCatalogue()[std::size_t(slot)].name : "";
    for (const QJsonValue& element : rules.toArray()) {
        if (!element.isObject()) {
            error = QStringLiteral("each rule must be an object");
            return false;
        }
        const QJsonObject ruleObject = element.toObject();
        DataRule rule;
        // A missing "when" reads as an empty object, giving a rule without tests that applies to
        // any request and can serve as the base for later ones.
        const QJsonObject when = ruleObject.value(QLatin1String("when")).toObject();
        for (auto it = when.begin(); it != when.end(); ++it) {
            const QByteArray name = it.key().toUtf8();
            // Only a warning, because holds() fails on a fact the request does not have. An
            // unknown fact used as a colour is an error instead.
            if (warnings && !slotFact(slot, name))
                warnings->append(QStringLiteral("slot \"%1\" has no fact \"%2\" in this build; a rule that asks for it never applies")
                                     .arg(QLatin1String(slotName), it.key()));
            FactTest test { name, {} };
            // A list means any one of its values will do, while the separate facts of one rule
            // must all hold.
            if (it.value().isArray())
                for (const QJsonValue& v : it.value().toArray())
                    test.values.append(v);
            else
                test.values.append(it.value());
            rule.tests.append(test);
        }
        const QJsonObject set = ruleObject.value(QLatin1String("set")).toObject();
        const std::pair<const char*, ColourSpec*> colours[] = {
            { "fill", &rule.fill }, { "edge", &rule.edge }, { "ink", &rule.ink }, { "lamp", &rule.lamp } };
        // Absent keys are skipped before parsing, since parseColourValue would reject an undefined
        // value as an error.
        for (const auto& [key, spec] : colours)
            if (set.contains(QLatin1String(key)) && !parseColourValue(set.value(QLatin1String(key)), *spec, error, slot))
                return false;
        rule.lighter = wholeNumber(set.value(QLatin1String("lighter")));
        rule.darker = wholeNumber(set.value(QLatin1String("darker")));
        const QJsonValue ruleRadius = set.value(QLatin1String("radius"));
        if (ruleRadius.isString()) {
            rule.radiusToken = shapeTokenIndex(ruleRadius.toString());
            if (rule.radiusToken < 0) {
                error = QStringLiteral("this build has no shape token \"%1\"").arg(ruleRadius.toString());
                return false;
            }
            rule.radiusDefault = set.value(QLatin1String("radiusDefault")).toDouble(0.0);
        } else if (ruleRadius.isDouble()) {
            rule.radiusToken = -1;
            rule.radius = ruleRadius.toDouble();
        } else if (!ruleRadius.isUndefined()) {
            error = QStringLiteral("a rule's \"radius\" must be a shape token or a number");
            return false;
        }
        out.rules.append(rule);
    }
    out.present = true;
    return true;
}

QPixmap renderDataPart(const DataPart& part, const Request& request)
{
    ColourSpec fill, edge, ink, lamp;
    int lighter = 0;
    int darker = 0;
    const DataRule* radiusRule = nullptr;
    // Rules are merged property by property and the later one wins. If the first sets a red fill
    // and a black edge and the second only a blue fill, the result is blue with a black edge.
    for (const DataRule& rule : part.rules) {
        bool applies = true;
        for (const FactTest& test : rule.tests)
            applies = applies && holds(test, request);
        if (!applies)
            continue;
        for (auto [from, to] : { std::pair { &rule.fill, &fill }, std::pair { &rule.edge, &edge },
                                 std::pair { &rule.ink, &ink }, std::pair { &rule.lamp, &lamp } })
            if (from->kind != 0)
                *to = *from;
        // Values below 1 count as not set, so a later rule cannot cancel an earlier one with 0;
        // 100 does, as it leaves the brightness unchanged.
        if (rule.lighter >= 1)
            lighter = rule.lighter;
        if (rule.darker >= 1)
            darker = rule.darker;
        // A token of -2 means the rule says nothing about the radius. The whole rule is remembered
        // because token, number and default belong together.
        if (rule.radiusToken != -2)
            radiusRule = &rule;
    }
    QColor fillColour = resolve(fill, request);
    QColor edgeColour = resolve(edge, request);
    const QColor inkColour = resolve(ink, request);
    const QColor lampColour = resolve(lamp, request);
    // An edge in the fill's own colour is dropped. The comparison comes before lighter and darker,
    // so it is the colours as given that count, not the shaded ones.
    if (fillColour.isValid() && edgeColour.isValid() && fillColour.rgba() == edgeColour.rgba())
        edgeColour = QColor();
    if (fillColour.isValid() && lighter > 0)
        fillColour = fillColour.lighter(lighter);
    if (fillColour.isValid() && darker > 0)
        fillColour = fillColour.darker(darker);
    const double radius = radiusRule ? radiusOf(radiusRule->radiusToken, radiusRule->radius, radiusRule->radiusDefault)
                                     : radiusOf(part.radiusToken, part.radius, part.radiusDefault);

    QPixmap picture = request.blankPixmap();
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    // Insets run left, top, right, bottom: a width of 20 with 2 on the left and 3 on the right
    // leaves a plate 15 wide.
    const QRectF plate(part.inset[0], part.inset[1], request.width - part.inset[0] - part.inset[2],
                       request.height - part.inset[1] - part.inset[3]);
    if (fillColour.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(fillColour);
        p.drawRoundedRect(plate, radius, radius, Qt::AbsoluteSize);
    }
    if (edgeColour.isValid() && part.edgeWidth > 0.0) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(edgeColour, part.edgeWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        // A pen paints half its width on either side of the path. Moving the path in by that half,
        // 1 for an edge of 2, keeps the edge inside the plate.
        const double half = part.edgeWidth / 2.0;
        p.drawRoundedRect(plate.adjusted(half, half, -half, -half), radius, radius, Qt::AbsoluteSize);
    }
    // The bound of 31 is the size of the painter table. Without a valid lamp colour the painter
    // gets the ink twice; the ink itself may be invalid when no rule sets it.
    if (part.glyphHost && request.slot >= 0 && request.slot < 31)
        if (MarkPainter mark = markPainters()[std::size_t(request.slot)])
            mark(p, request, inkColour, lampColour.isValid() ? lampColour : inkColour);
    // Painting has to end before the pixmap is handed back, as the painter would otherwise still
    // be active on it at the return.
    p.end();
    return picture;
}

} // namespace skinparts
