/*
 * Turns a theme's colours object into palette colours in two stages. Plain colours are applied at
 * once, while references are parsed and held back until the roles they name are settled. Repeated
 * passes then resolve what they can, with derived roles recomputed before each pass and once more
 * at the end. The order matters, since a reference may read a plain colour, another reference or a
 * derived role.
 */
#include "ui/theme/ThemeColors.h"

#include <QMap>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>

namespace {

// One parsed reference. The percent means opacity when it stands alone and the share of the mix
// when a second role is given.
struct Reference
{
    QString role;
    bool hasPercent = false;
    double percent = 100.0;
    QString over;      // second role, empty when none
    bool hasOver = false;
    double shift = 0.0; // lightness points, -100 to 100
};

bool parseReference(const QString& text, Reference& out)
{
    // Runs of spaces are collapsed first, so "@accent  18% over @panelBg" splits into exactly four
    // words.
    const QStringList words = text.simplified().split(QLatin1Char(' '));
    if (words.isEmpty() || !words[0].startsWith(QLatin1Char('@')) || words[0].size() < 2)
        return false;
    Reference ref;
    ref.role = words[0].mid(1);
    qsizetype next = 1;
    if (words.size() > 1 && words[1].endsWith(QLatin1Char('%'))) {
        bool ok = false;
        const double n = words[1].chopped(1).toDouble(&ok);
        if (!ok || n < 0.0 || n > 100.0)
            return false;
        ref.hasPercent = true;
        ref.percent = n;
        next = 2;
        // An incomplete "over" is not taken here; the word is then tried as a lightness shift
        // below and refused for lacking a sign.
        if (words.size() >= 4 && words[2] == QLatin1String("over") && words[3].startsWith(QLatin1Char('@'))) {
            ref.hasOver = true;
            ref.over = words[3].mid(1);
            next = 4;
        }
    }
    if (next < words.size()) {
        const QString& w = words[next];
        if (!w.startsWith(QLatin1Char('+')) && !w.startsWith(QLatin1Char('-')))
            return false;
        bool ok = false;
        const double l = w.toDouble(&ok);
        // The shift has to be the last word: "@accent 40% +6" is accepted, "@accent +6 40%" is
        // not.
        if (!ok || l < -100.0 || l > 100.0 || next != words.size() - 1)
            return false;
        ref.shift = l;
    }
    out = ref;
    return true;
}

QColor resolve(const Reference& ref, const QColor& source, const QColor& under)
{
    QColor c = source;
    if (ref.hasPercent && !ref.hasOver) {
        // The percent scales the alpha the source already has, so 40% of a half-opaque colour
        // gives 20%.
        c.setAlphaF(c.alphaF() * ref.percent / 100.0);
    } else if (ref.hasPercent) {
        const double t = ref.percent / 100.0;
        // Mixes each channel by the share: 200 over 100 at 18% gives 100 + 100 x 0.18 = 118. The
        // alpha comes from the role below.
        auto at = [t](float top, float bottom) { return bottom + (top - bottom) * t; };
        c = QColor::fromRgbF(at(source.redF(), under.redF()), at(source.greenF(), under.greenF()),
                             at(source.blueF(), under.blueF()), under.alphaF());
    }
    if (ref.shift != 0.0) {
        const QColor hsl = c.toHsl();
        const float lightness = std::clamp(hsl.lightnessF() + float(ref.shift / 100.0), 0.0f, 1.0f);
        c = QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), lightness, hsl.alphaF());
    }
    return QColor::fromRgba(c.rgba()); // 8 bits a channel, as the file stores it
}

} // namespace

ThemePalette readThemeColors(const ThemePalette& base, const QJsonObject& colors)
{
    ThemePalette result = base;
    const auto& roles = paletteRoleTable();
    // Visited in palette order, so a chain resolves the same way every time.
    QMap<int, Reference> pending;
    for (int i = 0; i < kPaletteRoleCount; ++i) {
        const QJsonValue v = colors.value(QLatin1String(roles[i].name));
        // A missing, non-text or unreadable value leaves the base colour in place at this stage.
        if (!v.isString())
            continue;
        const QString text = v.toString();
        if (text.startsWith(QLatin1Char('@'))) {
            Reference ref;
            if (parseReference(text, ref))
                pending.insert(i, ref);
            continue;
        }
        const QColor c = QColor::fromString(text);
        if (c.isValid())
            result.colors[i] = c;
    }

    QSet<int> resolved;
    // A derived role follows its rule unless the object names it with a
    // colour or a reference that resolved.
    auto completeDerived = [&] {
        // Roles still waiting are passed as marked, so a derived one can hold its rule's value
        // until its reference resolves.
        const QList<int> marked = pending.keys();
        deriveMissingRoles(result, resolved, colors, QSet<int>(marked.cbegin(), marked.cend()));
    };

    if (pending.isEmpty()) {
        completeDerived();
        return result;
    }

    for (int pass = 0; pass < 16 && !pending.isEmpty(); ++pass) {
        // Derived roles are refreshed first, so references in this pass read values that fit the
        // colours resolved so far.
        completeDerived();
        bool progress = false;
        // The keys are copied because entries leave the map during the loop.
        const QList<int> keys = pending.keys();
        for (int i : keys) {
            const Reference ref = pending.value(i);
            const int source = paletteRoleIndex(ref.role);
            const int under = ref.hasOver ? paletteRoleIndex(ref.over) : -1;
            if (source < 0 || (ref.hasOver && under < 0)) {
                // A reference to an unknown role can never resolve. Dropping it counts as
                // progress, since roles waiting on this one may now go ahead.
                pending.remove(i);
                progress = true;
                continue;
            }
            // Both named roles must be settled first. A role resolved earlier in this pass already
            // counts, so a chain in palette order needs one pass and a reversed one needs a pass
            // per link.
            if (pending.contains(source) || (under >= 0 && pending.contains(under)))
                continue;
            result.colors[i] = resolve(ref, result.colors[source], under >= 0 ? result.colors[under] : QColor());
            resolved.insert(i);
            pending.remove(i);
            progress = true;
        }
        // A pass that changes nothing means that only cycles and roles waiting on them remain,
        // such as two roles naming each other.
        if (!progress)
            break;
    }
    completeDerived();
    return result;
}

ThemePalette themeColorsFromJsonText(const ThemePalette& base, const QString& text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    // The base is returned here without completing derived roles; an empty JSON object does go
    // through that step.
    if (!doc.isObject())
        return base;
    return readThemeColors(base, doc.object());
}
