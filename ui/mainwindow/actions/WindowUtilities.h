#pragma once

// Small routines beside the main window that editors, importers and the
// analysis call: a guarded fill, typed numbers, envelope tension, the
// zero-crossing rate, a chunk walker, sampler chops, controller events from
// automation curves and the importer's channel order.

#include "model/SamplerState.h"
#include "ui/editors/AutomationPicker.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QColor>
#include <QList>
#include <QRect>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>

class QPainter;
class QPoint;
class QWidget;

/** Fills the rectangle only when it has a width and a height. */
void fillRectIfVisible(QPainter& painter, const QRect& rect, const QColor& colour);

/** Adds the routed output targets (non-negative) of each instance, in order,
    to the set; ids the engine holds no targets for add nothing. */
void pluginOutputTargetsInto(QSet<int>& targets, const QList<std::int32_t>& ids);

/** The number in a typed value ("1,5 dB" is 1.5): digits, ".", "+", "," and
    "-" are kept, "," read as "."; value is written only on success. */
bool numberFromText(const QString& text, double& value);

/** The tension of a packed envelope-point shape: 0 below 256, else
    ((packed >> 8) - 1) / 10000 - 1 clamped to -1..1. */
double bezierTensionOf(std::int64_t packed);

/** The share of sign changes in a 30 ms window from start (shorter near the end). */
float zeroCrossingRate(const float* samples, std::int64_t start, std::int64_t total, double sampleRate);

struct ByteChunk
{
    std::uint32_t type = 0;
    QByteArrayView payload;
    std::uint32_t size = 0;
};

/** Walks 12-byte headers (type u32 LE, size u32 LE, four unread bytes) and
    their payloads. False on a cut header or a size past the end; the chunks
    found before stay in the list. The views point into bytes. */
bool splitChunks(QByteArrayView bytes, QList<ByteChunk>& chunks);

struct SamplerChopBeat
{
    int key = 0;
    double startBeat = 0.0;
    double lengthBeats = 0.0;
};

/** The zones of a sliced sample as chops on a beat grid, in key order; laid
    end to end when the starts do not ascend with the keys. */
QList<SamplerChopBeat> samplerChops(const SamplerState& state, double tempo, double sampleRate,
                                    std::int64_t sourceLength);

struct CurvePoint
{
    float time = 0.0f;
    float value = 0.0f;
};

struct ControllerEvent
{
    float position = 0.0f;
    float value = 0.0f;
    int controller = 0;
};

/** What a controller or pitch-bend lane sends. */
struct ControllerLane
{
    bool pitchBend = false;
    double bendRange = 0.0;   // pitch bend: the value that bends fully
    int controller = 0;       // the event's controller number
    double startOffset = 0.0; // added to a curve position before conversion
    double basePosition = 0.0;
    std::function<double(double)> convert; // curve position to the caller's timeline; identity when empty
};

/** MIDI data of a value: 0..127 for a controller, 0..16383 centred at 8192 for pitch bend. */
int automationControllerValue(const ControllerLane& lane, double value);

/** Appends the event at curve position x with value u. */
void appendControllerEvent(const ControllerLane& lane, double x, double u, QList<ControllerEvent>& events);

/** Samples the curve at 0, every step and every point after 0 before the
    length, appending an event only where the MIDI data changes. */
void automationToControllerEvents(const QList<CurvePoint>& curve, double length, double step,
                                  const ControllerLane& lane, QList<ControllerEvent>& events);

/** Orders two channel indices by their keys, equal keys by index. */
bool channelOrderLess(int a, int b, const QList<std::uint32_t>& keys);

/** Opens the automation picker under the parent at the position; nothing
    (null) for an empty list. */
AutomationPicker::Popup* showAutomationPicker(QWidget* parent, const QPoint& globalPos,
                                              const QList<AutomationChoice>& targets, const QString& title,
                                              AutomationPicker::Popup::Chosen chosen,
                                              AutomationPicker::Popup::Present present);
