#pragma once
// Names of kept versions (a named version is kept for good) and the one-line
// name sheet that Save As, templates and naming a version ask with.
// [[ gui_thread ]]

#include <QString>

class QWidget;
namespace uisheet::detail { class InputSheet; }

/** The input sheet with its pencil icon and a one-line editor holding the
    proposed text, all selected; owned by the parent. */
uisheet::detail::InputSheet* newNameSheet(QWidget* parent, const QString& title, const QString& text,
                                          const QString& proposed);
/** The text of the sheet's editor. */
QString nameSheetText(const uisheet::detail::InputSheet* sheet);

/** The version's name side file, trimmed; empty when there is none. */
QString readVersionName(const QString& stateFile);

namespace versions {

/** Writes the trimmed name beside the state file, or removes the side file for
    an empty name (read-only files too); false when the state file is gone or
    the write failed. */
bool setVersionName(const QString& stateFile, const QString& name);

} // namespace versions
