#pragma once

// The settings dialog's file choosers and message boxes behind one
// replaceable record, so tests answer them. GUI thread only.

#include <QString>

#include <functional>

class QWidget;

namespace settingsprompts {

enum class Tone { Information, Warning };

struct Prompts
{
    /** An existing file to open; empty when cancelled. */
    std::function<QString(QWidget* parent, const QString& title, const QString& folder, const QString& filter)> openFile;
    /** A file to save to; empty when cancelled. */
    std::function<QString(QWidget* parent, const QString& title, const QString& proposal, const QString& filter)> saveFile;
    /** A line of text; false when cancelled. */
    std::function<bool(QWidget* parent, const QString& title, const QString& body, QString& text)> askText;
    /** Yes or No, No being the default. */
    std::function<bool(QWidget* parent, const QString& title, const QString& text)> confirm;
    /** A box with an OK button. */
    std::function<void(QWidget* parent, Tone tone, const QString& title, const QString& text)> tell;
};

/** The process-wide prompts, Qt's dialogs and the input sheet by default. */
Prompts& current();
/** The defaults back in place. */
void restoreDefaults();

} // namespace settingsprompts
