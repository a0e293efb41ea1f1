#pragma once
// The "Plug-in Pictures" dialog: after a rescan the user sees which plug-ins
// still show their name instead of a picture and picks the ones to picture
// again in the background. [[ gui_thread ]]

#include "ui/plugins/controller/PluginShots.h"

#include <QList>
#include <QString>

#include <functional>

class QDialog;
class QListWidget;
class QPushButton;
class QWidget;

struct MissingPictureRow {
    QString name;
    QString label;  // "CLAP", "VST3", "VST2", "VST2, 32-bit", "AU"
};

/** Targets with a key (each once), an existing file or an auId, a plug-in file name, and no picture. */
QList<pluginshot::Target> targetsWithoutPicture(const QList<pluginshot::Target>& targets);

/** The format label of a dialog row. */
QString missingPictureLabel(const pluginshot::Target& target);

/** Opens the dialog window-modal and returns at once; `answer` gets the chosen row indexes. */
QDialog* showMissingPicturesDialog(QWidget* parent, const QList<MissingPictureRow>& rows,
                                   std::function<void(const QList<int>&)> answer);

/** The take button's text and state and the select toggle's text from the checked items. */
void refreshPickerButtons(QListWidget* list, QPushButton* take, QPushButton* toggle);
