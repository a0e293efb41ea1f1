#pragma once

// Helpers of the developer runs.

class QString;
class QWidget;

/** Runs a nested event loop for that many milliseconds. [[ gui_thread ]] */
void waitInEventLoop(int milliseconds);

/** Shows the widget off screen and makes it paint once. [[ gui_thread ]] */
void paintOffscreen(QWidget* widget);

/** Saves the screen area the window covers (floating windows above it
    included); nothing without a screen. [[ gui_thread ]] */
void grabWindowScreenArea(QWidget* window, const QString& path);
