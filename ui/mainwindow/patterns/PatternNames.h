#pragma once
// Default names of new patterns: "Pattern %1" with the first number from the
// counter's that no pattern of the library or the timeline bears. GUI thread.

#include <QString>

class MainWindow;

namespace patternnames {

/** "Pattern %1" with the first n >= number that no library entry (other than leaveOutId) and no
    timeline pattern clip is named. */
QString freeDefaultName(const MainWindow& w, int number, const QString& leaveOutId = QString());

} // namespace patternnames
