/*
 * Filters raw MIDI messages down to the kinds worth keeping and stores them in time order in a
 * bounded queue, with an elapsed timer as the default clock.
 */
#include "ui/mainwindow/transport/CaptureHistory.h"

#include <algorithm>

std::optional<CapturedEvent> classifyCapture(int status, int data1, int data2)
{
    CapturedEvent e;
    const auto clamp7 = [](int v) { return std::uint8_t(std::clamp(v, 0, 127)); };
    if (status == 144 && data2 > 0) {
        e.kind = CapturedEvent::NoteOn;
    } else if (status == 128 || (status == 144 && data2 == 0)) {
        // A note-on with velocity 0 is a note-off in MIDI.
        e.kind = CapturedEvent::NoteOff;
    } else if (status == 176 && (data1 == 64 || data1 == 1)) {
        e.kind = CapturedEvent::Controller;
    } else if (status == 224) {
        e.kind = CapturedEvent::PitchBend;
        e.number = 0;
        // Two 7-bit halves make 0 to 16383: data2 64 and data1 0 give 8192, the centre.
        e.value = std::uint16_t((data2 & 127) * 128 + (data1 & 127));
        return e;
    } else {
        return std::nullopt;
    }
    e.number = clamp7(data1);
    e.value = clamp7(data2);
    return e;
}

void CaptureHistory::append(CapturedEvent event)
{
    // Times never step back, so the oldest record is always at the front and trimming can stop at
    // the first one that fits.
    if (!m_events.empty())
        event.time = std::max(event.time, m_events.back().time);
    if (event.kind == CapturedEvent::NoteOn)
        m_lastNoteOn = event.time;
    m_events.push_back(event);
    ++m_count;
    while (m_events.size() > kMaxRecords || (m_events.front().time < event.time - kMaxSeconds))
        m_events.pop_front();
}

int CaptureHistory::sampleIndex(const QString& path)
{
    const qsizetype i = m_samples.indexOf(path);
    if (i >= 0)
        return int(i);
    m_samples.append(path);
    return int(m_samples.size() - 1);
}

double CaptureHistory::clockSeconds()
{
    if (clock)
        return clock();
    if (!m_clock.isValid()) {
        m_clock.start();
        return 0.0;
    }
    return double(m_clock.nsecsElapsed()) * 1e-9;
}
