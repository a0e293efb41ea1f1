#pragma once
// The mixer view, as far as the main window's plug-in operations read it:
// strips with their instrument, inserts and gain, the master strip included.

#include <QList>
#include <QString>
#include <QWidget>

#include <cstdint>

class MixerView : public QWidget
{
public:
    struct Strip {
        QString name;
        std::int32_t instrumentId = 0;
        QList<std::int32_t> insertIds; // inserts and rack-chain members
        double gain = 1.0;
        bool master = false;
    };

    explicit MixerView(QWidget* parent = nullptr) : QWidget(parent) {}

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

    /** The master strip's gain; 1.0 without a master strip. */
    double masterGain() const
    {
        for (const Strip& s : strips)
            if (s.master)
                return s.gain;
        return 1.0;
    }

    QList<Strip> strips; // one per track in track order, then the master
};
