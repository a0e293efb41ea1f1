#pragma once

// The transport display of the top bar. Until it is built here it holds only
// what the main window hands it: the bar position of a time, asked through a
// provider the window installs.

#include <QWidget>

#include <functional>

class AudioLCDDisplay : public QWidget
{
public:
    /** A position as the display shows it, each part counted from 1. */
    struct BarPosition {
        int bar = 1;
        int beat = 1;
        int sixteenth = 1;
        bool operator==(const BarPosition&) const = default;
    };
    using BarPositionProvider = std::function<BarPosition(double seconds)>;

    explicit AudioLCDDisplay(QWidget* parent = nullptr) : QWidget(parent) {}

    void setBarPositionProvider(BarPositionProvider provider) { m_provider = std::move(provider); }
    /** The provider's answer, or bar 1, beat 1, sixteenth 1 without one. */
    BarPosition barPositionAt(double seconds) const { return m_provider ? m_provider(seconds) : BarPosition {}; }

private:
    BarPositionProvider m_provider;
};
