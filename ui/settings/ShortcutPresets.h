#pragma once

// Whole sets of key bindings: the built-in keymaps and the shortcut preset
// files ("morvellan.shortcuts", version 1). Everything ends in the settings
// store through setShortcutBinding. GUI thread only.

#include <QList>
#include <QString>

class QWidget;

struct KeymapBinding
{
    QString actionId;
    QString keyText; // portable text
};

struct KeymapPreset
{
    QString name;
    QString description;
    QList<KeymapBinding> bindings;
};

/** "Morvellan (default)", "FL Studio style", "Ableton Live style", fresh each call. */
QList<KeymapPreset> builtInKeymaps();

/** Writes every rebindable command's key in force; false with the file's error text. */
bool writeShortcutPreset(const QString& path, QString* error);

/** Applies the file's bindings of known rebindable commands (no reset first);
    false with a reason when the file is refused, nothing stored then. */
bool readShortcutPreset(const QString& path, QString* error, int* count);

/** The export with its file chooser and boxes. */
void exportShortcutPreset(QWidget* parent);
