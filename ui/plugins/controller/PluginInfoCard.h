#pragma once
// Small popups of the plug-in manager: the info card of one instance and the
// list of one track's insert effects. [[ gui_thread ]]

#include <QPoint>
#include <QString>

#include <cstdint>

class PluginController;
class QFrame;
class QVBoxLayout;
class QWidget;

/** Builds, places and shows the card (anchor: just below it; none: at the cursor). */
QFrame* showPluginInfoCard(PluginController* controller, std::int32_t pluginId, QWidget* anchor);
/** The card's place on a screen area: 8 px inside the right edge, above the anchor at the bottom. */
QPoint placeInfoCard(QPoint pos, int anchorHeight, int width, int height, const class QRect& area);
/** A heading and a wrapped body label. */
void addInfoSection(QVBoxLayout* layout, const QString& heading, const QString& body);

namespace TrackFxPopover {
/** Builds and shows the track's effects list at the global position; null without a mixer. */
QFrame* showAt(PluginController* controller, int trackIndex, const QPoint& globalPos);
/** The popover's place: its right edge on the area's, opening upwards from the point at the bottom. */
QPoint place(QPoint pos, int width, int height, const class QRect& area);
}
