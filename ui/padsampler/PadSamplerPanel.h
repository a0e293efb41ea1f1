#pragma once

#include <QWidget>

/** The pad sampler's panel. */
class PadSamplerPanel : public QWidget
{
public:
    explicit PadSamplerPanel(QWidget* parent = nullptr) : QWidget(parent) {}
};
