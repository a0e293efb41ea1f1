#pragma once

// The Plugins page's pieces shared with the Startup page and the tests: the
// folder chooser behind a replaceable hook, the button row and the form under
// which two paths are the same. GUI thread only.

#include <QList>
#include <QString>

#include <functional>

class QPushButton;
class QWidget;

namespace ui { class FlowRow; }

namespace pluginspage {

/** Asks for a folder; empty when cancelled. Qt's folder dialog by default. */
std::function<QString(QWidget* parent, const QString& caption)>& chooseFolder();

/** The form two paths are compared in: "/" separators, cleaned, no trailing
    "/"; letter case is folded only for Windows-style paths (a drive letter or
    backslashes), so /x/Foo and /x/foo stay two. */
QString foldedPath(const QString& path);

} // namespace pluginspage

/** Leading buttons from the left, trailing ones from the right edge, gaps of 8;
    every button gets a pointing-hand cursor. */
ui::FlowRow* makeButtonRow(const QList<QPushButton*>& leading, const QList<QPushButton*>& trailing);
