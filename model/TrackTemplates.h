#pragma once
// Tracks a project template asks for by index.

#include "model/ProjectState.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace morvellan {

/** The track at `index`, appending blank "Track %1" tracks until it exists; it gets
    the name and, when given, the colour text (Latin-1) as its colour. */
TrackState& templateTrack(ProjectState& project, int index, const QString& name,
                          const std::optional<QByteArray>& colour = std::nullopt);

} // namespace morvellan
