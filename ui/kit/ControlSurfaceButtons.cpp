/*
 * Turns numbered control-surface presses into named actions, playhead jumps, track selection or
 * bank scrolling, and supplies the fixed list of button pictures. A press enters
 * controlSurfaceButton, which fires an action id through the host, flips shift, or hands over to
 * jog or moveBy. The caller owns ControlSurfaceState and passes it in with each press, so the
 * shift and bank offset left by one press shape the next. Host callables are tested before use,
 * which lets a partly filled host work.
 */
#include "ui/kit/ControlSurfaceButtons.h"

#include <algorithm>

namespace {

void triggerId(const ControlSurfaceHost& host, const char* id)
{
    if (host.trigger)
        host.trigger(QString::fromLatin1(id));
}

// Mode 1 steps the selection through the host's track order; in other modes the bank offset moves
// and the selection stays. Both are held inside the list, so stepping past an end stops there
// instead of wrapping round.
void moveBy(ControlSurfaceState& surface, int delta, const ControlSurfaceHost& host)
{
    if (!host.trackIds)
        return;
    const QStringList ids = host.trackIds();
    const int n = int(ids.size());
    // Without tracks the clamp for the target below would get an upper bound of -1 under its lower
    // bound of 0, which is undefined, and ids would have nothing to index.
    if (n == 0)
        return;
    if (surface.mode != 1) {
        // The limit is the last track, not the last full bank: with 10 tracks and a delta of 8,
        // offset 0 goes to 8 and then to 9.
        surface.bankOffset = std::clamp(surface.bankOffset + delta, 0, std::max(n - 1, 0));
        return;
    }
    const int p = host.selectedTrack ? int(ids.indexOf(host.selectedTrack())) : -1;
    // An unknown selection (-1) is counted from index 0, like the first track: with 5 tracks,
    // delta 1 gives 1 and delta -8 gives 0.
    const int target = std::clamp(p < 1 ? delta : p + delta, 0, n - 1);
    if (host.selectTrack)
        host.selectTrack(ids[target]);
}

void jog(const ControlSurfaceState& surface, int direction, const ControlSurfaceHost& host)
{
    if (!host.playhead || !host.setPlayhead)
        return;
    // A host step below 0.05 is raised so that a press still moves the playhead. The fallback of
    // 2.0 becomes 8.0 with shift, so a backward jog from 5.0 ends at 0.0, not -3.0.
    const double step = host.jogStep ? std::max(host.jogStep(), 0.05) : 2.0;
    const double position = host.playhead() + direction * step * (surface.shift ? 4.0 : 1.0);
    host.setPlayhead(position < 0.0 ? 0.0 : position);
}

} // namespace

void controlSurfaceButton(ControlSurfaceState& surface, int kind, const ControlSurfaceHost& host)
{
    // A bank size of zero would make bank presses stand still and a negative one would reverse
    // them.
    const int bank = std::max(surface.bankSize, 1);
    switch (kind) {
    case 0: jog(surface, -1, host); break;
    case 1: jog(surface, +1, host); break;
    // A host without isPlaying counts as stopped, so this button then restarts.
    case 2: triggerId(host, host.isPlaying && host.isPlaying() ? "transport.stop" : "transport.restart"); break;
    case 3:
        if (!(host.isPlaying && host.isPlaying()))
            triggerId(host, "transport.play");
        break;
    case 4: triggerId(host, "transport.record"); break;
    case 5: triggerId(host, "transport.toggleLoop"); break;
    case 6: triggerId(host, "transport.metronome"); break;
    case 7: triggerId(host, "marker.add"); break;
    // Bank and single-step buttons share moveBy, so in mode 1 a bank press moves the selection by
    // a whole bank of tracks.
    case 8: moveBy(surface, -bank, host); break;
    case 9: moveBy(surface, bank, host); break;
    case 10: moveBy(surface, -1, host); break;
    case 11: moveBy(surface, 1, host); break;
    // Shift latches: it stays on until the next press of this button, changing the jog distance
    // and the undo button meanwhile.
    case 12: surface.shift = !surface.shift; break;
    case 13: triggerId(host, surface.shift ? "edit.redo" : "edit.undo"); break;
    case 14: triggerId(host, "file.save"); break;
    default: break;
    }
}

const std::vector<ButtonIcon>& transportButtonTable()
{
    // The lambda runs on the first call only; later calls return the same vector, so references to
    // it stay valid between calls.
    static const std::vector<ButtonIcon> table = [] {
        struct Row { const char* id; const char* icon; const char* hover; int group; int tint; };
        static constexpr Row rows[] = {
            { "transport.stop", "restart-button.svg", "restart-button-hovered.svg", 0, 1 },
            { "transport.play", "play-button.svg", "play-button-hovered.svg", 0, 1 },
            { "transport.pause", "paused-button.svg", "paused-button-hovered.svg", 0, 1 },
            { "transport.record", "record-button.svg", "record-button-hovered.svg", 0, 2 },
            { "transport.loop", "", "", 4, 0 },
            { "transport.metronome", "tempo-off.svg", "tempo-on.svg", 3, 0 },
            { "transport.punch", "punch.svg", "punch-hover.svg", 4, 0 },
            { "edit.undo", "", "", 4, 0 },
            { "edit.redo", "", "", 4, 0 },
            { "tool.select", "select-second-box-timeline.svg", "select-second-box-timeline-hover.svg", 1, 0 },
            { "tool.draw", "draw-second-box-timeline.svg", "draw-second-box-timeline-hover.svg", 1, 0 },
            { "tool.erase", "erase-second-box-timeline.svg", "erase-second-box-timeline-hover.svg", 1, 0 },
            { "tool.cut", "cut-second-box-timeline.svg", "cut-second-box-timeline-hover.svg", 1, 0 },
            { "tool.slip", "slip-second-box-timeline.svg", "slip-second-box-timeline-hover.svg", 1, 0 },
            { "tool.stretch", "stretch-second-box-timeline.svg", "stretch-second-box-timeline-hover.svg", 1, 0 },
            { "tool.mute", "mute-second-box-timeline.svg", "mute-second-box-timeline-hover.svg", 1, 0 },
            { "tool.autoScroll", "auto-scroll-timeline.svg", "auto-scroll-timeline-hover.svg", 1, 0 },
            { "tool.snap", "snap-magnet.svg", "snap-magnet-hover.svg", 1, 0 },
            { "view.arrangement", "timeline-icon.svg", "timeline-hover.svg", 0, 0 },
            { "view.pianoRoll", "piano-roll-icon.svg", "piano-roll-hover.svg", 0, 0 },
            { "view.stepSequencer", "step-sequencer-icon.svg", "step-sequencer-hover.svg", 0, 0 },
            { "view.mixer", "mixer-icon.svg", "mixer-hover.svg", 0, 0 },
            { "view.pads", "live-trigger.svg", "live-trigger-hover.svg", 0, 0 },
            { "view.plugins", "plugins-icon.svg", "plugins-hover.svg", 0, 0 },
            { "view.browser", "browser-icon.svg", "browser-hover.svg", 0, 0 },
            { "view.customize", "customize-icon.svg", "customize-hover.svg", 0, 0 },
            { "view.history", "history-icon.svg", "history-hover.svg", 0, 0 },
            { "view.launcher", "clip-launcher-icon.svg", "clip-launcher-hover.svg", 0, 0 },
            { "app.home", "", "", 2, 0 },
            { "app.settings", "", "", 2, 0 },
        };
        static constexpr const char* glyphs[] = {
            "ui.search", "ui.chevronRight", "ui.chevronDown", "ui.close", "ui.add", "ui.check", "ui.folder",
            "ui.info", "ui.window", "ui.star", "ui.power", "ui.more", "ui.route", "ui.expand", "ui.automation",
            "ui.sample", "ui.lock", "ui.trash", "ui.file", "ui.clock", "ui.speaker", "ui.extensions", "ui.pin",
            "ui.insert", "ui.library", "ui.popOut", "ui.dockIn", "ui.chevronLeft", "ui.grip", "ui.drive",
            "ui.keys", "ui.wave",
        };
        // 30 picture rows and 32 glyph names make 62; adding or dropping an entry stops the build
        // until this count is changed too.
        static_assert(std::size(rows) + std::size(glyphs) == 62);
        std::vector<ButtonIcon> t;
        t.reserve(62);
        for (const Row& r : rows)
            t.push_back({ QString::fromLatin1(r.id), QString::fromLatin1(r.icon), QString::fromLatin1(r.hover),
                          std::uint8_t(r.group), std::uint8_t(r.tint) });
        // Glyph entries have an id but no pictures, and follow the picture rows, so the first one
        // sits at index 30.
        for (const char* g : glyphs)
            t.push_back({ QString::fromLatin1(g), QString(), QString(), 4, 0 });
        return t;
    }();
    return table;
}
