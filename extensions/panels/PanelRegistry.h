#pragma once

// The process-wide list of extension panels: the records the panel bindings
// create and change, the recording state of a draw (one scratch list that a
// successful draw exchanges with the panel's list), and the change counter
// the panel views poll. GUI thread only, no locks.

#include "ui/skin/SkinScriptSide.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QPainter;

namespace Scripts::Panels {

enum class Placement : int { Dock = 0, Sidebar = 1, Page = 2, Window = 3 };

/** "dock", "sidebar", "page" or "window". */
const char* placementName(Placement placement);

/** One input event of a panel widget. */
struct InputEvent
{
    std::uint8_t type = 0; // 0 press, 1 release, 2 move, 3 wheel, 4 enter, 5 leave, 6 key
    float x = 0, y = 0;
    std::int32_t button = 0; // 1 left, 2 right, 4 middle
    std::int32_t mods = 0;   // 1 Shift, 2 Control, 4 Alt
    float delta = 0;         // wheel steps
    std::int32_t key = 0;
    char text[8] = {}; // zero-terminated, at most 7 bytes
};

struct Panel
{
    QString extensionId;
    QString id;
    QString localId;
    QString title;
    int minWidth = 160;
    int minHeight = 120;
    Placement placement = Placement::Dock;
    int width = 0;
    int height = 0;
    bool mixer = false;
    QString icon;
    int serial = 0;
    bool continuous = false;
    bool visible = false;
    bool dirty = true;
    bool failed = false;
    int currentWidth = 0;
    int currentHeight = 0;
    DrawList frameList;
    double scriptMs = 0;
    double paintMs = 0;
    int intervalMs = 16;
    bool costWarned = false;
    std::uint64_t frames = 0;
    std::int64_t lastFrameMs = 0;
    bool hasStatic = false;
    bool staticDirty = true;
    DrawList staticList;
    int staticGeneration = 0;
    /** Its extension went while it was being drawn: dropped when the draw ends. */
    bool orphaned = false;
};

class Registry
{
public:
    struct StripSpan
    {
        int track = 0; // negative: the master strip
        double x = 0, y = 0, w = 0, h = 0;
    };

    static Registry& instance();

    /** The record of exactly that id, or null. */
    Panel* find(const QString& id) const;
    /** Refreshes the record of the full id or appends a new one; null when the
        id is taken by another extension's record (ids hold dots, so two
        packages can spell the same full id). */
    Panel* createOrUpdate(const QString& extensionId, const QString& localId, const QString& title);
    /** Removes one record (not the one being drawn, which goes when its draw ends). */
    bool destroy(const QString& id);
    /** Removes the extension's records; the one being drawn goes when its draw ends. */
    void removeExtension(const QString& extensionId);
    void beginRecording(Panel* panel, bool isStatic);
    void endRecording(bool success);
    int countOf(const QString& extensionId) const;
    /** Drops every record and resets the counters (tests). */
    void reset();

    std::vector<std::unique_ptr<Panel>> panels;
    int changeCount = 0;
    DrawList* recording = nullptr;
    Panel* drawing = nullptr;
    bool recordingStatic = false;
    DrawList scratch;
    int staticGenerationCounter = 0;
    int serialCounter = 0;
    std::function<bool(const QString&)> showPanel;
    std::function<void(QPainter&, qint64, const QRectF&, const QColor&)> paintHostItem;
    std::function<QList<StripSpan>(const QString&)> stripSpans;

private:
    void erase(std::size_t index);
};

/** True while the registry holds a record. */
bool panelsExist();

} // namespace Scripts::Panels
