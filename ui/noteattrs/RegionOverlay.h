#pragma once
// The region marker over a note-attribute strip.

#include <QPointer>
#include <QWidget>

#include <functional>

namespace noteattrs {

/** The strip the marker lies over, as far as its length goes. */
class AttributeStrip : public QWidget
{
public:
    explicit AttributeStrip(QWidget* parent = nullptr) : QWidget(parent) {}
    double length = 0.0; // in the strip's time units
};

class RegionOverlay : public QWidget
{
public:
    explicit RegionOverlay(QWidget* parent = nullptr) : QWidget(parent) {}

    /** Clamped to 0 .. length - 0.0001; a change repaints and is reported once. */
    void setPosition(double x);
    double position() const { return m_position; }

    QPointer<AttributeStrip> strip;
    std::function<void(double)> positionChanged;

private:
    double m_position = 0.0;
};

} // namespace noteattrs
