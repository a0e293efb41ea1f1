// What the window tells of its plug-ins: their parameters, where each sits,
// the list scripts see, and closing the docked in-house editor.
#include "ui/mainwindow/MainWindow.h"

#include "engine/instances/PluginId.h"
#include "plugins/clap/ClapHost.h"
#include "plugins/mvphost/InHousePluginHost.h"
#include "plugins/router/InstanceFacts.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/shared/ScriptBridge.h"
#include "ui/mixer/EnginePluginList.h"
#include "ui/mixer/MixerSends.h"
#include "ui/mixer/MixerView.h"
#include "ui/plugins/PluginIdentity.h"
#include "ui/plugins/PluginParameters.h"

namespace {

// Describes the loaded plug-ins to the rest of the program: parameters with their present values,
// a short text on where an instance sits, and the rows that scripts read. Places come from the
// mixer's strips, but the rows follow the list of live instances, so a plug-in on no strip still
// gets one. These descriptions are built afresh on each call, and the caller gets its own copy.
// The last function hides the pane of the docked editor.
constexpr int kMaster = -1000;

/** The parameter's present value in its own units, where the back end tells it. */
double presentValue(std::int32_t id, const pluginui::ParameterEntry& p)
{
    if (engine::isInHousePluginId(id))
        return morvellan::plugins::InHousePluginHost::instance().getParameter(id, std::int32_t(p.id));
    // The CLAP host's normalized value is stretched over the parameter's range: with minimum -24,
    // maximum 24 and 0.75 from the host, the result is -24 + 48 * 0.75 = 12.
    if (engine::isClapPluginId(id))
        return p.minimum + (p.maximum - p.minimum) * morvellan::plugins::ClapHost::paramNormalized(id, p.id);
    // For the other back ends this is the default, so it need not match the plug-in's current
    // setting.
    return p.defaultValue;
}

} // namespace

QList<MainWindow::PluginParameter> MainWindow::pluginParameterList(std::int32_t id) const
{
    QList<PluginParameter> list;
    for (const pluginui::ParameterEntry& entry : pluginui::pluginParameterList(id)) {
        PluginParameter p;
        p.id = entry.id;
        p.name = entry.name;
        p.minimum = entry.minimum;
        p.maximum = entry.maximum;
        p.defaultValue = entry.defaultValue;
        p.value = presentValue(id, entry);
        list.append(p);
    }
    return list;
}

QString MainWindow::pluginLocationText(std::int32_t pluginId, int* trackOut) const
{
    // Written first, so that the caller reads -1 on each path that returns an empty text.
    if (trackOut)
        *trackOut = -1;
    MixerView* mixer = mixerViewWidget.data();
    if (!mixer || pluginId <= 0)
        return {};
    QString role;
    int track = -1;
    int slot = -1;
    bool bypassed = false;
    // An instance found in no slot can still be tied to a track, so the mixer is asked a second
    // way before giving up.
    if (!mixer->findPluginSlot(pluginId, role, track, slot, bypassed))
        track = mixer->resolveTrackForPlugin(pluginId);
    if (track == kMaster) {
        if (trackOut)
            *trackOut = kMaster;
        return QStringLiteral("on the master");
    }
    if (track < 0)
        return {};
    if (trackOut)
        *trackOut = track;
    // The track header's name comes first, then the mixer's, then the default name for that track.
    QString name = trackName(track);
    if (name.isEmpty())
        name = mixer->trackName(track);
    if (name.isEmpty())
        name = defaultTrackName(track);
    return QStringLiteral("on %1").arg(name);
}

QList<Scripts::PluginRow> MainWindow::scriptPluginList() const
{
    QList<Scripts::PluginRow> rows;
    if (!ready)
        return rows;
    QHash<std::int32_t, Scripts::PluginRow> places;
    // The first place found wins. An id met as the instrument of track 0 and again as an insert on
    // track 2 keeps its row on track 0.
    auto place = [&places](std::int32_t id, int track, const char* role, int slot, const QString& name) {
        if (id > 0 && !places.contains(id))
            places.insert(id, { id, name, QString(), track, QString::fromLatin1(role), slot, false });
    };
    if (MixerView* mixer = mixerViewWidget.data()) {
        const int strips = mixer->countTrackStrips();
        for (int t = 0; t < strips; ++t) {
            place(mixer->instrumentPluginOf(t), t, "instrument", -1, QString());
            const QList<MixerInsert> inserts = mixer->stripInserts(t);
            for (int i = 0; i < inserts.size(); ++i)
                place(inserts[i].pluginId, t, "insert", i, inserts[i].name);
        }
        // Master inserts carry track -1, just like plug-ins without a place, so only the role,
        // master or global, tells the two apart.
        const QList<QPair<std::int32_t, QString>> master = mixer->insertNames(kMaster);
        for (int i = 0; i < master.size(); ++i)
            place(master[i].first, -1, "master", i, master[i].second);
    }
    QList<QPair<std::int32_t, QString>> live;
    // A livePlugins hook takes the place of the engine's list. It supplies no names, so those rows
    // keep the mixer's slot name, which is empty for a strip's instrument.
    if (scripting.livePlugins) {
        for (const std::int32_t id : scripting.livePlugins())
            live.append({ id, QString() });
    } else {
        live = listEnginePlugins();
    }
    PluginController* controller = m_pluginController;
    for (const auto& [id, engineName] : live) {
        if (id <= 0)
            continue;
        Scripts::PluginRow row = places.value(id, { id, QString(), QString(), -1, QStringLiteral("global"), -1, false });
        row.id = id;
        // The engine's name; the mixer's slot name where the back end gives none.
        if (!engineName.isEmpty())
            row.name = engineName;
        // Formats 3 and 4 become a file suffix that helps pluginFormatName; any other number
        // passes an empty one.
        const int bridged = engine::bridgedPluginFormat(id);
        row.format = pluginui::pluginFormatName(id, bridged == 3   ? QStringLiteral(".vst3")
                                                        : bridged == 4 ? QStringLiteral(".clap")
                                                                       : QString());
        if (scripting.isInstrument)
            row.instrument = scripting.isInstrument(id);
        else
            row.instrument = controller && controller->isInstrumentPlugin(id);
        rows.append(row);
    }
    return rows;
}

// False means there was no visible docked editor to close. On success the pane is hidden through
// hideBottomPane, and closeDockedEditor is not called from here.
bool MainWindow::mvpCloseEditor()
{
    if (!dockedEditorShown || !bottomPaneHost || !bottomPaneHost->isVisible())
        return false;
    hideBottomPane();
    return true;
}
