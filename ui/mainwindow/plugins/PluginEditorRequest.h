#pragma once
// What the plug-in search or chooser runs to find or choose a plug-in for a target.

#include "plugins/scan/PluginCatalogue.h"

#include <QColor>
#include <QString>

#include <functional>

struct PluginEditorRequest {
    int targetTrack = -1;  // -1: no track
    int mode = 0;          // 0 find a plug-in for the track, 1 choose one for the callback
    int kind = 0;          // what the finder lists: 0 every plug-in, 1 effects only, 2 instruments only
    QString title;
    QColor colour;         // unset: the default tint
    QString secondText;
    std::function<void(const PluginDescriptor&)> chosen;

    // The finder of a plug-in for the track, over every plug-in.
    static PluginEditorRequest findFor(int track)
    {
        PluginEditorRequest request;
        request.targetTrack = track;
        return request;
    }
};
