#pragma once

// The style-sheet template language. Views write their style sheets as
// templates with placeholders, expanded against the current palette when
// applied and again on every appearance change:
//   ${if KEY=VALUE}THEN${else}ELSE${end}   a look option's choice (no nesting)
//   ${skin SLOT}BODY${skinend}             kept while the worn skin draws SLOT
//   ${TOKEN|FALLBACK}                      a shape token in px, else FALLBACK
//   ${glyph NAME [ROLE]}                   a tinted glyph file (for url())
//   ${skinpart SPEC}                       declarations laying a skin picture
//   ${ROLE}                                a colour role as #rrggbb
// The passes run in that order; each sees only the output of the ones before.
// GUI thread only.

#include <QColor>
#include <QString>

class QWidget;

/** The glyph hook: a file path for the glyph `name` tinted in `colour`. */
using ThemeGlyphHook = QString (*)(const QString& name, const QColor& colour);
/** The skin-block hook: whether the worn skin draws the slot. */
using ThemeSkinBlockHook = bool (*)(const QString& slot);
/** The skin-part hook: style declarations for a skin-part spec. */
using ThemeSkinPartHook = QString (*)(const QString& spec);

// Null until the main window (or the skin-sheet mode) installs them; until then
// glyphs and skin parts expand to nothing and skin blocks are dropped.
extern ThemeGlyphHook glyphHook;
extern ThemeSkinBlockHook skinBlockHook;
extern ThemeSkinPartHook skinPartHook;
/** A device pixel ratio one expansion may set for the skin-part side; 0 when unused. */
extern double skinRatioOverride;

/** The skin-block step: each complete "${skin NAME}body${skinend}" becomes its
    body when the skin-block hook accepts NAME, else nothing; blocks do not
    nest and an unclosed block stays as written with all after it. */
void expandSkinBlocks(QString& templ);

/** The expanded sheet of `templ` against the current palette. Never fails:
    text no pass recognises stays as written. [[ gui_thread ]] */
QString expandThemeTemplate(const QString& templ);

/** Remembers `templ` on the widget (property "morvellanThemeTemplate"), clears
    "morvellanThemeStale" and sets the expanded sheet at once. A null widget is
    ignored. [[ gui_thread ]] */
void applyThemeTemplate(QWidget* widget, const QString& templ);

/** "morvellanThemeTemplate" */
const char* themeTemplateProperty();
