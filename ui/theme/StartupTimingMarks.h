#pragma once

#include <QStringList>

/** The process-wide, initially empty list of start-up timing marks; start-up
    phases append to it and the timing report clears it. [[ gui_thread ]] */
QStringList& startupTimingMarks();
