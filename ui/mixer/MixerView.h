#pragma once
// The mixer view, as far as the main window's plug-in operations read it:
// strips with their instrument, inserts and gain, the master strip included.

#include "ui/mixer/MixerInspector.h"

#include <QColor>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>

class QPushButton;

class MixerView : public QWidget
{
    Q_OBJECT
public:
    struct Strip {
        QString name;
        std::int32_t instrumentId = 0;
        QList<std::int32_t> insertIds; // inserts and rack-chain members
        double gain = 1.0;
        bool master = false;
        QStringList insertNames;
        QList<MixerSend> sends; // at most 8
        bool muted = false;
        bool soloed = false;
        QString badge;
        bool badgeShown = false;
    };

    /** With a count: strips "Track %1" (1-based) and then the master; none without. */
    explicit MixerView(QWidget* parent = nullptr, int trackStrips = 0);

    // Placement (MixerView.cpp).

    /** 0 docked, 1 its own page: the page-only panel shows in state 1 and the
        state button reads "Dock" there, "Fullscreen" when docked. */
    void setViewState(int state);
    int viewState() const { return m_viewState; }
    /** Moves `MixerLeftPanel` to the right edge, or back to the left. */
    void setSidePanelOnRight(bool right);
    bool sidePanelOnRight() const { return m_sidePanelRight; }
    /** The input sources (path, display name) every strip may record from. */
    void setInputSources(const QList<QPair<QString, QString>>& sources);
    QList<QPair<QString, QString>> inputSources;
    /** The gain of a track strip; 1.0 without a strip. */
    double stripGain(int track) const;
    /** Stores a strip's mute and solo without signals, then tells it as a fader change. */
    void setStripMuteSolo(int track, bool mute, bool solo);
    /** Sets a strip's gain, clamped 0..4. */
    void setStripVolume(int track, double gain);
    /** A strip's badge text and whether it shows. */
    void setStripBadge(int track, const QString& text, bool shown);
    /** Gives the mixer a strip per track; names "Track %1" (1-based). */
    void setTrackStripCount(int count);
    /** Bumped by every strip change the badges read. */
    qint64 changeStamp = 0;
    std::uint8_t masterClipLatch = 0;
    std::uint8_t channelClipLatch[128] = {};

    // Hooks the window fills; the view calls a hook only when it is set.
    std::function<void(const QString&)> statusText;
    std::function<QColor(int)> trackColour;
    std::function<void(bool begin, const QString& text)> undoMacro;

    QWidget* toolbarZone = nullptr;     // `MixerToolbarZone`
    QWidget* leftPanel = nullptr;       // `MixerLeftPanel`
    QPushButton* viewStateButton = nullptr;
    QPushButton* closeButton = nullptr;

    // The inspector of the selected track (MixerInspector.cpp).

    /** Builds the inspector (once, by the constructor). */
    QWidget* buildInspector();
    /** Rebuilds the selected track's send rows. */
    void rebuildSends();
    /** Fills the inserts host for the selected strip, then the send rows. */
    void buildInsertsSection();
    /** Stores the MIDI-effects hook provider and rebuilds the inserts section. */
    void installMidiFxHooks(std::function<midifxui::Hooks(std::int32_t)> provider);
    /** Removes a send; the rows are rebuilt on the next event-loop pass. */
    void removeSend(std::int32_t trackId, std::int32_t targetId);
    /** Hands a strip's active sends (the first 8) to the engine. */
    void pushSends(std::int32_t trackId);
    void refreshInspectorCounts();
    /** The selected strip; null when none. */
    Strip* selectedStrip();

    std::int32_t selectedTrackId = -1;     // -1000 the master, negative none
    QSet<std::uint64_t> feedbackSends;     // sendKey(source, target) of sends that feed back
    std::function<int(std::int32_t)> laneKindOf;                            // the track tree's lane kind
    std::function<void(std::int32_t, const QList<MixerSend>&)> sendsToEngine; // the engine's send call
    std::function<midifxui::Hooks(std::int32_t)> midiFxHooksFor;
    midifxui::Hooks midiFxHooks;
    MixerInspectorParts inspector;

signals:
    void channelSendsChanged(std::int32_t trackId);
    void pluginEditorRequested(std::int32_t id);
    void pluginInstanceRetired(std::int32_t id);
    void minimizeRequested();
    void viewStateToggleRequested();
    void channelRenamed(int channel, const QString& name);
    void channelWidthChanged(int channel);
    void insertMixEdited(int channel);
    void channelFaderStateChanged(int channel);
    void channelMuteSoloEdited(int channel);
    void channelArmRequested(int channel, bool armed);
    void channelMuteSoloChanged(int channel, bool mute, bool solo);
    void addChannelRequested();
    void sourceJumpRequested(int channel);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeParts();
    int m_viewState = 0;
    bool m_sidePanelRight = false;

public:

    /** The track index whose strip plays the instrument; -1 when none (also for ids of 0 or less). */
    int trackForInstrument(std::int32_t id) const
    {
        if (id <= 0)
            return -1;
        for (int i = 0; i < strips.size(); ++i)
            if (!strips[i].master && strips[i].instrumentId == id)
                return i;
        return -1;
    }

    /** The index of the strip whose inserts hold the id; found false when none. */
    int stripHoldingPlugin(std::int32_t id, bool* found) const
    {
        for (int i = 0; i < strips.size(); ++i)
            if (strips[i].insertIds.contains(id)) {
                if (found)
                    *found = true;
                return i;
            }
        if (found)
            *found = false;
        return -1;
    }

    /** The number of track strips (the master left out). */
    int countTrackStrips() const
    {
        int n = 0;
        for (const Strip& s : strips)
            n += s.master ? 0 : 1;
        return n;
    }

    /** A copy of the insert slots of the track's strip; empty outside the track strips. */
    QList<std::int32_t> stripInserts(int channel) const
    {
        if (channel < 0 || channel >= strips.size() || strips[channel].master)
            return {};
        return strips[channel].insertIds;
    }

    /** The instrument of the track's strip; 0 when it has none or there is no such track strip. */
    std::int32_t instrumentPluginOf(int track) const
    {
        if (track < 0 || track >= strips.size() || strips[track].master)
            return 0;
        return strips[track].instrumentId;
    }

    /** The master strip's gain; 1.0 without a master strip. */
    double masterGain() const
    {
        for (const Strip& s : strips)
            if (s.master)
                return s.gain;
        return 1.0;
    }

    // Plug-ins placed, named and bypassed by the window's plug-in operations.

    /** The strip of a channel as a plug-in record holds it (-1000 the master, below 0 the first), made when missing. */
    Strip& stripForChannel(int channel)
    {
        if (channel == -1000) {
            for (Strip& s : strips)
                if (s.master)
                    return s;
            Strip m;
            m.master = true;
            strips.append(m);
            return strips.last();
        }
        const int n = channel < 0 ? 0 : channel;
        for (;;) {
            const int masterAt = !strips.isEmpty() && strips.last().master ? int(strips.size()) - 1 : int(strips.size());
            if (masterAt > n)
                break;
            strips.insert(masterAt, Strip());
        }
        return strips[n];
    }
    /** Puts a loaded plug-in into the channel's inserts at the slot (-1 or out of range: the end);
        rack chains are kept among the inserts. A bypassed plug-in is marked bypassed. */
    void placeLoadedPlugin(int channel, const QString& name, const QString& /*path*/, std::int32_t id, bool bypassed,
                           int slot, int /*rackChain*/, int /*rackSlot*/)
    {
        Strip& s = stripForChannel(channel);
        while (s.insertNames.size() < s.insertIds.size())
            s.insertNames.append(QString());
        const int at = slot >= 0 && slot <= s.insertIds.size() ? slot : int(s.insertIds.size());
        s.insertIds.insert(at, id);
        s.insertNames.insert(at, name);
        if (bypassed) {
            bypassedIds.insert(id);
            if (bypassInEngine)
                bypassInEngine(id, true);
        }
    }
    /** Makes the channel's strip an instrument strip for the plug-in. */
    void setStripInstrument(int channel, std::int32_t id, const QString& name, const QString& /*path*/,
                            bool /*routeChosen*/)
    {
        Strip& s = stripForChannel(channel);
        s.instrumentId = id;
        if (s.name.isEmpty())
            s.name = name;
    }
    /** The (id, name) pairs of the strip's inserts; empty when none or no such strip. */
    QList<QPair<std::int32_t, QString>> insertNames(int strip) const
    {
        QList<QPair<std::int32_t, QString>> out;
        if (strip < 0 || strip >= strips.size())
            return out;
        const Strip& s = strips[strip];
        for (int i = 0; i < s.insertIds.size(); ++i)
            out.append({ s.insertIds[i], i < s.insertNames.size() ? s.insertNames[i] : QString() });
        return out;
    }
    /** Refreshes every strip and the inspector. */
    void refreshAllStrips()
    {
        ++stripRefreshes;
        refreshInspectorCounts();
        update();
    }
    /** The display name of the strip holding the id ("Track %1" unnamed); empty when none holds it. */
    QString stripLabelForPlugin(std::int32_t id) const
    {
        bool found = false;
        const int i = stripHoldingPlugin(id, &found);
        if (!found)
            return QString();
        return strips[i].name.isEmpty() ? QStringLiteral("Track %1").arg(i + 1) : strips[i].name;
    }
    /** Sets the bypass of the insert holding the id and gives its strip's display name; null when none holds it. */
    QString stripDisplayName(std::int32_t id, bool bypass)
    {
        bool found = false;
        stripHoldingPlugin(id, &found);
        if (!found)
            return QString();
        if (bypass)
            bypassedIds.insert(id);
        else
            bypassedIds.remove(id);
        if (bypassInEngine)
            bypassInEngine(id, bypass);
        return stripLabelForPlugin(id);
    }
    QSet<std::int32_t> bypassedIds;                            // bypassed inserts
    std::function<void(std::int32_t, bool)> bypassInEngine;    // the back ends' bypass, when set
    int stripRefreshes = 0;

    QList<Strip> strips; // one per track in track order, then the master
};
