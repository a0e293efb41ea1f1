/*
 * Builds the record of default dialog functions and hands out one shared copy by reference, so a
 * field replaced through current() stays replaced for later callers until restoreDefaults()
 * overwrites the whole record.
 */
#include "ui/settings/SettingsPrompts.h"

#include "ui/theme/InputSheet.h"

#include <QFileDialog>
#include <QMessageBox>

namespace settingsprompts {

namespace {

Prompts defaults()
{
    Prompts p;
    p.openFile = [](QWidget* parent, const QString& title, const QString& folder, const QString& filter) {
        return QFileDialog::getOpenFileName(parent, title, folder, filter);
    };
    p.saveFile = [](QWidget* parent, const QString& title, const QString& proposal, const QString& filter) {
        return QFileDialog::getSaveFileName(parent, title, proposal, filter);
    };
    p.askText = uisheet::detail::askTextSheet;
    // No is the default button, and closing the box without pressing Yes does not compare equal to
    // Yes, so false covers both.
    p.confirm = [](QWidget* parent, const QString& title, const QString& text) {
        return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               == QMessageBox::Yes;
    };
    p.tell = [](QWidget* parent, Tone tone, const QString& title, const QString& text) {
        if (tone == Tone::Warning)
            QMessageBox::warning(parent, title, text, QMessageBox::Ok);
        else
            QMessageBox::information(parent, title, text, QMessageBox::Ok);
    };
    return p;
}

} // namespace

Prompts& current()
{
    static Prompts prompts = defaults();
    return prompts;
}

// Assigns into the same object, so a reference taken earlier from current() sees the defaults too.
void restoreDefaults() { current() = defaults(); }

} // namespace settingsprompts
