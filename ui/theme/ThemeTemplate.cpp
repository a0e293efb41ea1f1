/*
 * Turns style-sheet templates into plain style sheets. expandThemeTemplate sends a copy of the
 * template through up to four passes, each of which rebuilds the text from the pieces it keeps and
 * the values it inserts. Colours come from the current palette, while glyphs and skin parts come
 * from global hooks read at expansion time. applyThemeTemplate stores the unexpanded template on
 * the widget, so the sheet can be built again after a theme change.
 */
#include "ui/theme/ThemeTemplate.h"

#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"

#include <QHash>
#include <QWidget>

ThemeGlyphHook glyphHook = nullptr;
ThemeSkinBlockHook skinBlockHook = nullptr;
ThemeSkinPartHook skinPartHook = nullptr;
double skinRatioOverride = 0.0;

namespace {

const QString kIf = QStringLiteral("${if ");
const QString kElse = QStringLiteral("${else}");
const QString kEnd = QStringLiteral("${end}");
// The trailing space belongs to the marker: without it a search for a skin block would also stop
// at "${skinend}" and "${skinpart ".
const QString kSkin = QStringLiteral("${skin ");
const QString kSkinEnd = QStringLiteral("${skinend}");
const QString kGlyph = QStringLiteral("${glyph ");
const QString kSkinPart = QStringLiteral("${skinpart ");

// Blocks end at the first "${end}" after their condition: an "${if" inside a
// branch is copied out unexpanded.
void expandThemeConditions(QString& t)
{
    qsizetype h = t.indexOf(kIf);
    if (h < 0)
        return;
    QString out;
    out.reserve(t.size());
    qsizetype pos = 0;
    while (true) {
        const qsizetype close = t.indexOf(QLatin1Char('}'), h);
        const qsizetype end = close < 0 ? -1 : t.indexOf(kEnd, close);
        // An incomplete block ends the pass; `pos` still lies before it, so the final append
        // copies it and all that follows unchanged.
        if (close < 0 || end < 0)
            break;
        const bool holds = theme::lookTestHolds(QStringView(t).mid(h + kIf.size(), close - h - kIf.size()));
        qsizetype els = t.indexOf(kElse, close);
        // An "${else}" beyond this block's end belongs to a later block.
        if (els > end)
            els = -1;
        // For "A${if K=V}B${else}C${end}D" this adds "A", the branches below add "B" or "C", and
        // `pos` then moves on to "D".
        out += QStringView(t).mid(pos, h - pos);
        if (holds)
            out += QStringView(t).mid(close + 1, (els >= 0 ? els : end) - close - 1);
        else if (els >= 0)
            out += QStringView(t).mid(els + kElse.size(), end - els - kElse.size());
        pos = end + kEnd.size();
        h = t.indexOf(kIf, pos);
        if (h < 0)
            break;
    }
    out += QStringView(t).mid(pos);
    t = out;
}

} // namespace

void expandSkinBlocks(QString& t)
{
    qsizetype h = t.indexOf(kSkin);
    if (h < 0)
        return;
    const ThemeSkinBlockHook hook = skinBlockHook;
    QString out;
    out.reserve(t.size());
    qsizetype pos = 0;
    while (true) {
        const qsizetype close = t.indexOf(QLatin1Char('}'), h);
        const qsizetype end = close < 0 ? -1 : t.indexOf(kSkinEnd, close);
        if (close < 0 || end < 0)
            break;
        const QString slot = t.mid(h + kSkin.size(), close - h - kSkin.size()).trimmed();
        out += QStringView(t).mid(pos, h - pos);
        // Without a hook the body is dropped, but `pos` still moves past the block, so its markers
        // never reach the sheet.
        if (hook && hook(slot))
            out += QStringView(t).mid(close + 1, end - close - 1);
        pos = end + kSkinEnd.size();
        h = t.indexOf(kSkin, pos);
        if (h < 0)
            break;
    }
    out += QStringView(t).mid(pos);
    t = out;
}

namespace {

void expandThemeTokens(QString& t, const ThemePalette& palette)
{
    QString out;
    out.reserve(t.size());
    qsizetype pos = 0;
    while (true) {
        const qsizetype s = t.indexOf(QLatin1String("${"), pos);
        const qsizetype c = s < 0 ? -1 : t.indexOf(QLatin1Char('}'), s + 2);
        if (s < 0 || c < 0) {
            out += QStringView(t).mid(pos);
            break;
        }
        out += QStringView(t).mid(pos, s - pos);
        const QStringView inner = QStringView(t).mid(s + 2, c - s - 2);
        // Tested first, so a token containing "|" is taken as a shape token even if it starts with
        // "glyph " or "skinpart ".
        if (inner.contains(QLatin1Char('|'))) {
            out += theme::shapeTokenText(inner);
        } else if (inner.startsWith(u"skinpart ")) {
            if (skinPartHook)
                out += skinPartHook(inner.mid(9).trimmed().toString());
        } else if (inner.startsWith(u"glyph ")) {
            const QStringView rest = inner.mid(6).trimmed();
            const qsizetype space = rest.indexOf(QLatin1Char(' '));
            const QStringView name = space < 0 ? rest : rest.left(space);
            const QStringView role = space < 0 ? QStringView() : rest.mid(space + 1).trimmed();
            // A missing or unknown role gives -1, and the glyph is then tinted with textSecondary.
            const int index = paletteRoleIndex(role);
            const QColor colour = index >= 0 ? palette.colors[index] : palette[PaletteRole::textSecondary];
            if (glyphHook)
                out += glyphHook(name.toString(), colour);
        } else {
            // Colour roles land here and are copied with their braces for the colour pass to
            // replace.
            out += QStringView(t).mid(s, c - s + 1);
        }
        pos = c + 1;
    }
    t = out;
}

// Built once, as the role table is fixed; each value is a position in ThemePalette::colors.
const QHash<QString, int>& roleIndexByName()
{
    static const QHash<QString, int> index = [] {
        QHash<QString, int> h;
        for (int i = 0; i < kPaletteRoleCount; ++i)
            h.insert(QString::fromLatin1(paletteRoleTable()[i].name), i);
        return h;
    }();
    return index;
}

// One scan instead of a replace per role; the result is the same, since a
// role's text can neither overlap another nor produce a new "${".
void expandColourRoles(QString& t, const ThemePalette& palette)
{
    qsizetype s = t.indexOf(QLatin1String("${"));
    if (s < 0)
        return;
    const auto& roles = roleIndexByName();
    QString out;
    out.reserve(t.size());
    qsizetype pos = 0;
    while (s >= 0) {
        const qsizetype c = t.indexOf(QLatin1Char('}'), s + 2);
        if (c < 0)
            break;
        const auto it = roles.constFind(QStringView(t).mid(s + 2, c - s - 2).toString());
        if (it != roles.constEnd()) {
            out += QStringView(t).mid(pos, s - pos);
            // The "#rrggbb" form has no alpha, so a translucent role becomes opaque in the sheet.
            out += palette.colors[it.value()].name(QColor::HexRgb);
            pos = c + 1;
            s = t.indexOf(QLatin1String("${"), pos);
        } else {
            // Steps over just the "${", so in "${x ${accent}" the inner role is still found. `pos`
            // stays put, and the skipped text is copied with the next piece.
            s = t.indexOf(QLatin1String("${"), s + 2);
        }
    }
    out += QStringView(t).mid(pos);
    t = out;
}

} // namespace

// Conditions and skin blocks are settled before tokens, so glyphs and skin parts in dropped text
// never reach their hooks. The contains() checks spare plain templates the rebuilding passes.
QString expandThemeTemplate(const QString& templ)
{
    const ThemePalette& palette = currentPalette();
    QString t = templ;
    if (t.contains(kIf))
        expandThemeConditions(t);
    if (t.contains(kSkin))
        expandSkinBlocks(t);
    if (t.contains(QLatin1Char('|')) || t.contains(kGlyph) || t.contains(kSkinPart))
        expandThemeTokens(t, palette);
    expandColourRoles(t, palette);
    return t;
}

void applyThemeTemplate(QWidget* widget, const QString& templ)
{
    if (!widget)
        return;
    widget->setProperty(themeTemplateProperty(), templ);
    // Setting a dynamic property to an invalid QVariant removes it from the widget.
    widget->setProperty("morvellanThemeStale", QVariant());
    widget->setStyleSheet(expandThemeTemplate(templ));
}

const char* themeTemplateProperty()
{
    return "morvellanThemeTemplate";
}
