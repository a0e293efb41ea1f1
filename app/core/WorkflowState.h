#pragma once

// The workflow in force for this run and the listeners that follow it:
// 0 the pattern workflow ("morvellan"), 1 "linear", 2 "simple". Start-up
// sets it once; the settings dialog switches it and saves the choice.

#include <QString>

#include <atomic>
#include <functional>
#include <vector>

namespace workflow {

constexpr int kDefault = 0;
constexpr int kLinear = 1;
constexpr int kSimple = 2;

/** The workflow number in force. [[ gui_thread ]] */
int active();

/** Linear or simple: exactly 1 and 2 pass, any other number reads as the default. */
inline bool linearOrSimple(int number) { return static_cast<unsigned>(number - 1) <= 1u; }
inline bool isLinearOrSimple() { return linearOrSimple(active()); }

/** True when the number in force did not come from the saved setting. [[ any_thread ]] */
bool runOverride();

/** Grows by one with every change of the workflow in force. [[ any_thread ]] */
std::atomic<int>& changeCounter();

/** Start-up: sets the number and whether it came from outside the settings. [[ gui_thread ]] */
void setActiveState(int number, bool fromOutside);

/** Run in list order when the workflow in force changes. [[ gui_thread ]] */
std::vector<std::function<void()>>& listeners();

/** "morvellan", "linear" or "simple"; any other number reads as 0. */
QString settingName(int number);

/** Makes the number the one in force without storing it; when it changed the
    run counts as chosen from outside and every listener runs once, in order.
    [[ gui_thread ]] */
void setActive(int number);

/** Stores the choice in workflow/active and makes it the one in force; the
    listeners run when it changed or when the run's workflow had come from
    outside the settings (that mark is cleared). [[ gui_thread ]] */
void storeAndActivate(int number);
/** The former name of storeAndActivate. */
inline void saveAndActivate(int number) { storeAndActivate(number); }

} // namespace workflow
