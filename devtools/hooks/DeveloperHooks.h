#pragma once

// Helpers of the developer runs.

class QWidget;

/** Runs a nested event loop for that many milliseconds. [[ gui_thread ]] */
void waitInEventLoop(int milliseconds);

/** Shows the widget off screen and makes it paint once. [[ gui_thread ]] */
void paintOffscreen(QWidget* widget);
