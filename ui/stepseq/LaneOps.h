#pragma once
// Operations that rewrite many steps of a lane at once, and the randomiser
// that places steps by the kind of drum a lane's name suggests.

#include "ui/stepseq/StepLane.h"

#include <cstdint>

enum class DrumClass : int { Kick = 0, Snare, ClosedHat, OpenHat, Tom, Percussion, Other };

/** The drum kind a lane name suggests, by the first key word it contains. */
DrumClass drumClassForName(const QString& name);

/** The steps operated on: count when 1..size, else all of them. */
int laneOpLimit(const QList<LaneStep>& steps, int count);

bool fillSteps(QList<LaneStep>& steps, int every, int offset, int count, float velocity);
bool invertSteps(QList<LaneStep>& steps, int count);
bool rotateSteps(QList<LaneStep>& steps, int offset, int count);
bool clearSteps(QList<LaneStep>& steps, int count);
bool randomizeSteps(QList<LaneStep>& steps, DrumClass cls, int stepsPerBeat, int count, std::uint32_t seed,
                    float density);

/** One xorshift32 step (13, 17, 5) of the state and the number in 0..1 it yields. */
float nextLaneRandom(std::uint32_t& state);

/** A fresh seed from the global generator; never 0. */
std::uint32_t freshLaneSeed();
