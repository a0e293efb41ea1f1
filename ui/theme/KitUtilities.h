#pragma once

// Small shared utilities of the kit: relative dates, revealing a file in the
// file manager, telling the program's own writes from others', bare button
// rows, the skin sheet's tab case and mnemonic stripping. GUI thread only.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

class QTabBar;
class QWidget;

namespace uikit {

/** "Just now", "%1 minutes ago", "Today, %1", "Yesterday, %1", "%1 days ago",
    "1 week ago", "%1 weeks ago", or the date; "Never opened" when invalid. */
QString relativeTimeText(const QDateTime& when);
/** The same against `now`. */
QString relativeTimeText(const QDateTime& when, const QDateTime& now);

/** A transparent row named `objectName` whose bare buttons (morvellanBare)
    light up on hover; a horizontal layout with `spacing`. */
QWidget* bareButtonRow(QWidget* parent, const QString& objectName, int spacing);

} // namespace uikit

namespace shell {

/** Shows a file in the file manager (org.freedesktop.FileManager1.ShowItems
    on the session bus, else its folder); opens a folder itself. */
void revealInExplorer(const QString& path);

} // namespace shell

/** Absolute path to the MD5 digest of the bytes the program last wrote there. */
QHash<QString, QByteArray>& ownWriteDigests();

/** Records the digest of `bytes` just written to `path`. */
void noteOwnWrite(const QString& path, const QByteArray& bytes);

/** Whether the file holds exactly what the program last wrote to it. */
bool isOwnWrite(const QString& path);

/** A parentless widget "SheetTabs" with a tab bar ("Patterns", "Samples"). */
QWidget* sheetTabsCase(QTabBar** tabs);

/** Every single "&" removed; "&&" becomes "&". */
QString stripMnemonics(const QString& text);
