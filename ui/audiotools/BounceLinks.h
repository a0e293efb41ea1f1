#pragma once
// The link an audio clip keeps to the pattern it was rendered from: what a
// render leaves waiting for its clip, and why a bounce cannot be rendered
// again here. [[ gui_thread ]]

#include <QString>
#include <QStringList>

namespace audiotools {

/** A rendered pattern waiting for the clip of its file. */
struct PendingBounce {
    QString patternId;
    QString fingerprint;
    QStringList needs;
    int mixerRoute = -1; // the mixer channel the clip is to play through; -1: none
};

/** The reason a bounce cannot be rendered again: not linked, its pattern gone, or
    needed plug-ins not loaded (compared ignoring case); empty when it can. */
QString bounceBlocker(const QString& bounceOfPattern, bool patternExists, const QStringList& needs,
                      const QStringList& loaded);

} // namespace audiotools
