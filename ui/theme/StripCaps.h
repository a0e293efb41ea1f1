#pragma once
// The Mute, Solo, Arm and FX cap pictures of mixer strips and track headers
// (from the worn skin's "cap" part, else drawn here), cached by a key over
// every input; and the dB text of the strip's readouts. [[ gui_thread ]]

#include <QColor>
#include <QPixmap>
#include <QString>

#include <cstdint>

class QPainter;

namespace skinparts {
struct Request;
}

/** One decimal; "-0.0" reads "0.0"; "+" from 0.05 up. */
QString formatDb(double db);

namespace trackhdr {

enum CapKind : int { CapMute = 0, CapSolo = 1, CapArm = 2, CapFx = 3 };
enum CapState : int { CapRest = 0, CapHover = 1, CapPressed = 2, CapOn = 3, CapOnHover = 4 };
enum CapWear : int { WearNormal = 0, WearOnPlate = 1, WearQuiet = 2 };

/** The cached picture of a cap. Returned by value: the cache may be emptied
    by the next call. */
QPixmap renderCap(int kind, int state, int wear, bool fxHas, int width, int height, double ratio,
                  std::uint64_t paletteKey);
/** The worn skin's picture of the cap; false when no skin draws it. */
bool skinCap(int kind, int state, int wear, bool fxHas, int width, int height, double ratio, QPixmap& out);
/** The built-in cap. */
QPixmap drawCap(int kind, int state, int wear, bool fxHas, int width, int height, double ratio);
void drawCapGlyph(QPainter& painter, int kind, int width, int height, const QColor& ink, const QColor& dot);
/** The glyph a skin's cap part leaves to the host. */
void capGlyphHook(QPainter& painter, const skinparts::Request& request, const QColor& ink, const QColor& dot);

/** The key of the current palette's cap colours, chip radius and worn skin. */
std::uint64_t capPaletteKey();
/** The cache key of one cap under a palette key. */
std::uint64_t capKey(int kind, int state, int wear, bool fxHas, int width, int height, double ratio,
                     std::uint64_t paletteKey);
/** Pictures in the cache now; the cache is emptied before it would pass 241. */
int capCacheSize();
void clearCapCache();

const char* capKindText(int kind);
const char* capStateText(int state);
const char* capWearText(int wear);

} // namespace trackhdr
