#pragma once
// Every live MIDI message the window routes, kept for writing a played passage
// into a pattern later: notes, the sustain and modulation controllers and
// pitch bends, at most 200,000 records and 1800 s. [[ gui_thread ]]

#include <QElapsedTimer>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <utility>

struct CapturedEvent {
    enum Kind : std::uint8_t { NoteOn = 0, NoteOff = 1, Controller = 2, PitchBend = 3 };
    double time = 0.0;
    std::uint8_t kind = NoteOn;
    std::uint8_t number = 0;
    std::uint16_t value = 0;
    std::int32_t target = 0;
    bool playing = false;
    bool patternMode = false;
    double position = 0.0;
    double loopLength = 0.0;
};

/** The kind, number and value of a message worth keeping; none for the rest. */
std::optional<CapturedEvent> classifyCapture(int status, int data1, int data2);

class CaptureHistory
{
public:
    static constexpr std::size_t kMaxRecords = 200000;
    static constexpr double kMaxSeconds = 1800.0;

    /** Appends a record; its time never lies before the newest one's. */
    void append(CapturedEvent event);
    /** The index of a keyboard sample's path, appended when new. */
    int sampleIndex(const QString& path);

    /** The capture clock: seconds since its first use (tests replace it). */
    double clockSeconds();
    std::function<double()> clock;
    /** A note-on came after the list was last built. */
    bool hasNew() const { return m_lastNoteOn > listBuiltAt; }
    double listBuiltAt = -1e300;
    /** Tempo guesses by passage start and note count, each passage guessed once. */
    std::map<std::pair<double, int>, double> tempoCache;
    const QStringList& samples() const { return m_samples; }

    const std::deque<CapturedEvent>& events() const { return m_events; }
    std::uint64_t recordedCount() const { return m_count; }
    double lastNoteOn() const { return m_lastNoteOn; }

private:
    std::deque<CapturedEvent> m_events;
    std::uint64_t m_count = 0;
    double m_lastNoteOn = -1e300;
    QStringList m_samples;
    QElapsedTimer m_clock;
};
