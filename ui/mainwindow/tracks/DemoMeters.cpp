/*
 * Each channel follows a sine that swings 16.5 dB around -19.5 dB, converted from decibels to the
 * linear level a meter takes.
 */
#include "ui/mainwindow/tracks/DemoMeters.h"

#include <cmath>

void demoMeterLevels(double t, float* left, float* right)
{
    for (int i = 0; i < 128; ++i) {
        const double l = std::sin(((i % 7) * 0.37 + 2.1) * t + i * 0.9) * 16.5 - 19.5;
        const double r = std::sin(((i % 5) * 0.29 + 1.7) * t + i * 1.3) * 16.5 - 19.5;
        left[i] = float(std::pow(10.0, l / 20.0));
        right[i] = float(std::pow(10.0, r / 20.0));
    }
}
