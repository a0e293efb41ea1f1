// Naming a kept version, so that thinning never drops it.
#include "ui/mainwindow/MainWindow.h"

#include "model/ProjectSave.h"
#include "ui/mainwindow/versions/VersionNames.h"
#include "ui/shared/KeptVersions.h"
#include "ui/theme/InputSheet.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

uisheet::detail::InputSheet* newNameSheet(QWidget* parent, const QString& title, const QString& text,
                                          const QString& proposed)
{
    auto* sheet = new uisheet::detail::InputSheet(parent, title, text, SheetIconKind::Edit);
    auto* edit = new QLineEdit(proposed);
    edit->setEchoMode(QLineEdit::Normal);
    edit->setInputMethodHints(Qt::ImhNone);
    // With the proposed name selected, typing replaces it at once.
    edit->selectAll();
    sheet->addEditor(edit);
    return sheet;
}

QString nameSheetText(const uisheet::detail::InputSheet* sheet)
{
    // Takes the first line edit found under the sheet, so a second one added to newNameSheet could
    // be read by mistake.
    const auto* edit = sheet ? sheet->findChild<QLineEdit*>() : nullptr;
    return edit ? edit->text() : QString();
}

QString readVersionName(const QString& stateFile)
{
    QFile file(versions::versionName(stateFile));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

namespace versions {

bool setVersionName(const QString& stateFile, const QString& name)
{
    const QString side = versionName(stateFile);
    // A version that is gone gets no name file, which would otherwise be left behind without its
    // version.
    if (side.isEmpty() || !QFileInfo::exists(stateFile))
        return false;
    const QString trimmed = name.trimmed();
    if (!trimmed.isEmpty())
        return writeFileSafely(side, trimmed.toUtf8()).ok;
    // A blank name means the version has none, so the file is removed; one that was never there
    // counts as success.
    if (!QFileInfo::exists(side) || QFile::remove(side))
        return true;
    // Removal may fail on a write-protected file, so write permission is added for a second try
    // and the old permissions are put back if that fails too.
    const QFileDevice::Permissions old = QFile::permissions(side);
    if (QFile::setPermissions(side, old | QFileDevice::WriteOwner | QFileDevice::WriteUser) && QFile::remove(side))
        return true;
    QFile::setPermissions(side, old);
    return !QFileInfo::exists(side);
}

} // namespace versions

void MainWindow::nameProjectVersion(const QString& stateFile, int number)
{
    if (stateFile.isEmpty() || !QFileInfo::exists(stateFile)) {
        statusText = QStringLiteral("That version is no longer kept");
        showToast(statusText, 4500);
        return;
    }
    const std::optional<QString> answer = askSaveName(
        QStringLiteral("Name This Version"),
        QStringLiteral("A named version is kept for good, however old it gets.\n\nName for version %1:").arg(number),
        readVersionName(stateFile));
    // Cancelling and a blank answer both leave the present name alone, so this dialog cannot clear
    // a name although setVersionName can.
    if (!answer || answer->trimmed().isEmpty())
        return;
    const QString name = answer->trimmed();
    // The number is filled in before the name, so a "%1" typed as part of the name stays plain
    // text.
    if (versions::setVersionName(stateFile, name))
        flashStatus(QStringLiteral("Version %1 is now \"%2\" and will be kept for good").arg(number).arg(name));
    else
        flashStatus(QStringLiteral("The name could not be written beside the version"));
}
