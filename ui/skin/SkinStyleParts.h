#pragma once

// The style-sheet side of the skin: a ${skinpart ...} spec becomes a request,
// its picture a PNG file named by its content, and the declarations that lay
// the file behind the control as a nine-slice border image. The answers the
// template hooks give are memoised per fingerprint of theme, parts generation
// and ratio. GUI thread only.

#include "ui/skin/SkinRequest.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

namespace skinparts::style {

struct Geometry
{
    std::int32_t width = 24, height = 24;
    std::int32_t insetLeft = 8, insetTop = 8, insetRight = 8, insetBottom = 8;
};

/** The picture size and insets of a kit slot for the chosen facts. */
Geometry pictureGeometry(int slot, const std::function<QByteArray(const QByteArray&)>& lookup);

/** The request a style sheet makes for a kit slot; false for a non-kit slot
    or a word the slot does not allow. */
bool requestFor(int slot, const QHash<QByteArray, QByteArray>& facts, double ratio, Request& out);

/** CacheLocation + "/skins"; empty without a cache location. */
QString pictureFolder();

/** The request's picture file ("skin-<slot>-<16 hex of its SHA-1>.png"), drawn
    and written when needed; empty when it cannot be drawn (yet) or written. */
QString pictureFile(const Request& request);

/** The declarations for one spec, or empty. */
QString declarationsUncached(const QString& spec);

/** `skinRatioOverride` when set, else the runtime's style ratio. */
double currentRatio();

/** Empties the verdicts and declarations when theme, parts or ratio changed. */
void syncCaches();

/** The skin-part hook: memoised non-empty declarations. */
QString declarations(const QString& spec);

/** The skin-block hook: the worn skin draws every picture of the slot. */
bool slotUsable(const QString& slotName);

/** Every request the style sheets can make for a kit slot (empty for others). */
QList<Request> allRequests(int slot, double ratio);

/** Deletes picture files older than 30 days, once per process. */
void prunePictures();

} // namespace skinparts::style

namespace skinparts {

/** Installs the template hooks (glyphs, skin blocks, skin parts) and the
    runtime's refresh and restyle hooks over every top-level window. */
void installHostHooks();

} // namespace skinparts
