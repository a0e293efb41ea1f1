#pragma once
/*
 * The panel's pictures, drawn with QPainter from the layout tables: the body
 * ("poly_body", 3200 x 1416), slider caps ("cap_N"), lit button lamps
 * ("led_N"), pressed keys ("key_N", whose alpha is also the key's hit mask),
 * wheel frames ("wheelN_MM") and voice lamps ("lamp_N"). Each picture is made
 * once per process at panel-picture resolution. GUI thread.
 */

#include <QImage>
#include <QString>

namespace mpoly {

/** The picture of that name; a null image for an unknown name. */
QImage panelPicture(const QString& name);

} // namespace mpoly
