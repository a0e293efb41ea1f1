#pragma once
// Small helpers the mixer and its neighbours share: readouts, the menu and
// font looks, skin padding, the song key and the diagnostics folder.

#include <QMargins>
#include <QString>

#include <optional>
#include <utility>

class QMenu;
class QWidget;

/** "Center", or the amount in percent with "Left" / "Right" ("25 Left"). */
QString panText(double pan);

/** "-inf" at or below 0; else the gain in dB to a tenth, "+" before positive values. */
QString formatGainDb(double linear);

/** The insets of "padding" and "padding-*" declarations: top, right, bottom, left. */
QMargins parseSkinPadding(const QString& text);

/** The mixer's popup look on a menu (kit or plain). */
void applyMixerMenuStyle(QMenu* menu);

/** The interface font at size + 2 pixels, weight 500. */
void applyUiFont(QWidget* widget, int size);

/** The name and 12-bit mask of a scale of the song key table (13 rows). */
struct SongScaleRow {
    const char* name;
    int mask;
};
const SongScaleRow* songScaleTable();
inline constexpr int kSongScaleCount = 13;

/** (scale index 1..12, root) of a published key word (bits 0..11 mask, 12..15 root); none for
    the chromatic mask or one not in the table. */
std::optional<std::pair<int, int>> songKeyFromWord(int word);
/** The same for the song key in force. */
std::optional<std::pair<int, int>> currentSongKey();

namespace diag {
/** MORVELLAN_DIAGNOSTICS_DIR (made), else the program's folder when a file can be made in it,
    else the user data folder's "Morvellan" (made). */
QString resolveDiagnosticsFolder();
} // namespace diag
