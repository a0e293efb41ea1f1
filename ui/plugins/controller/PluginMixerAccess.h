#pragma once
// What the plug-in controller asks of the mixer to place, move, find and remove
// instances; the window's mixer view answers through its public calls, tests
// through a fake. [[ gui_thread ]]

#include <QList>
#include <QPair>
#include <QPoint>
#include <QString>

#include <cstdint>

class MixerView;

class PluginMixerAccess
{
public:
    virtual ~PluginMixerAccess() = default;
    /** Role "effect" (track, slot, bypass) or "instrument" (slot -1); the master reports -1000. */
    virtual bool findPluginSlot(std::int32_t id, QString* role, int* track, int* slot, bool* bypassed) const = 0;
    virtual bool isRouteChosen(std::int32_t id) const = 0;
    virtual bool findRackSlot(std::int32_t id, int* chain, int* slot) const = 0;
    /** Moves the instance to the target (-1: off every strip). */
    virtual bool insertPlugin(std::int32_t id, int target, bool asEffect, const QString& name, const QString& path,
                              bool markRouteChosen) = 0;
    virtual bool appendInsert(int track, std::int32_t id, const QString& name, const QString& path) = 0;
    virtual bool routeInstrumentToTrack(int track, std::int32_t id, const QString& name) = 0;
    virtual bool setTrackInstrument(int track, std::int32_t id, const QString& name) = 0;
    virtual bool removeInstance(std::int32_t id) = 0;
    virtual void removeInsertAt(int track, int slot) = 0;
    virtual QList<QPair<std::int32_t, QString>> insertNames(int track) const = 0;
    virtual void showAddEffectMenu(int track, const QPoint& globalPos) = 0;
};

/** The window's mixer view behind the interface. */
class MixerViewAccess : public PluginMixerAccess
{
public:
    MixerView* view = nullptr;
    bool findPluginSlot(std::int32_t id, QString* role, int* track, int* slot, bool* bypassed) const override;
    bool isRouteChosen(std::int32_t id) const override;
    bool findRackSlot(std::int32_t id, int* chain, int* slot) const override;
    bool insertPlugin(std::int32_t id, int target, bool asEffect, const QString& name, const QString& path,
                      bool markRouteChosen) override;
    bool appendInsert(int track, std::int32_t id, const QString& name, const QString& path) override;
    bool routeInstrumentToTrack(int track, std::int32_t id, const QString& name) override;
    bool setTrackInstrument(int track, std::int32_t id, const QString& name) override;
    bool removeInstance(std::int32_t id) override;
    void removeInsertAt(int track, int slot) override;
    QList<QPair<std::int32_t, QString>> insertNames(int track) const override;
    void showAddEffectMenu(int track, const QPoint& globalPos) override;
};
