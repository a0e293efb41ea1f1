/*
 * Words a timestamp relative to now, builds themed and tabbed widgets, shows paths in the file
 * manager, strips mnemonic ampersands and tells the program's own file writes from others. The
 * relative wording goes through its cases from nearest to furthest, so a test relies on the
 * earlier ones having failed. Own writes are tracked in one process-wide map keyed by absolute
 * path: noteOwnWrite has to follow a write for isOwnWrite to recognise it later.
 */
#include "ui/theme/KitUtilities.h"

#include "ui/kit/AppLanguage.h"
#include "ui/kit/ShellFolders.h"
#include "ui/theme/ThemeTemplate.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLocale>
#include <QTabBar>
#include <QUrl>
#include <QWidget>

namespace uikit {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("StartScreen", text);
}

// The pattern itself is translated, so a language can reorder day, month and year; the locale
// supplies the month name.
QString longDate(const QDate& date)
{
    return QLocale(activeAppLanguage()).toString(date, tr("d MMM yyyy"));
}

} // namespace

QString relativeTimeText(const QDateTime& when)
{
    return relativeTimeText(when, QDateTime::currentDateTime());
}

QString relativeTimeText(const QDateTime& when, const QDateTime& now)
{
    if (!when.isValid())
        return tr("Never opened");
    const qint64 s = when.secsTo(now);
    // A time ahead of `now` gets the plain date, since the phrases below all speak of the past.
    if (s < 0)
        return longDate(when.date());
    if (s < 60)
        return tr("Just now");
    if (s < 3600) {
        const qint64 m = s / 60;
        return m == 1 ? tr("1 minute ago") : tr("%1 minutes ago").arg(m);
    }
    // From one hour on, calendar days decide, not elapsed hours: 23:00 seen at 01:00 is
    // "Yesterday, 23:00". 23:50 seen at 00:10 has already returned "20 minutes ago".
    const QDate today = now.date();
    const QDate day = when.date();
    const QString time = when.toString(QStringLiteral("HH:mm"));
    if (day == today)
        return tr("Today, %1").arg(time);
    if (day == today.addDays(-1))
        return tr("Yesterday, %1").arg(time);
    const qint64 d = day.daysTo(today);
    if (d < 7)
        return tr("%1 days ago").arg(d);
    if (d <= 13)
        return tr("1 week ago");
    // Days 14 to 30 land here, so the division gives 2, 3 or 4: 20 / 7 is 2.
    if (d <= 30)
        return tr("%1 weeks ago").arg(d / 7);
    return longDate(day);
}

QWidget* bareButtonRow(QWidget* parent, const QString& objectName, int spacing)
{
    auto* row = new QWidget(parent);
    row->setObjectName(objectName);
    // Only %1 is filled in here; the ${...} names are left for applyThemeTemplate. The transparent
    // border at rest reserves the pixel the hover border takes, so the button's content does not
    // shift.
    QString templ = QStringLiteral(
        "#%1 { background: transparent; }"
        "#%1 > QPushButton[morvellanBare=\"true\"] { background: transparent; border: 1px solid transparent; border-radius: 9px; padding: 0px; }"
        "#%1 > QPushButton[morvellanBare=\"true\"]:hover { border: 1px solid ${accent}; background: ${buttonHover}; }");
    applyThemeTemplate(row, templ.replace(QLatin1String("%1"), objectName));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return row;
}

} // namespace uikit

namespace shell {

namespace {

// The file manager's own call; false when no file manager answers.
bool showItemOnBus(const QString& absolutePath)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList { QUrl::fromLocalFile(absolutePath).toString() } << QString();
    // Blocks for at most 5000 ms; an error or a timeout is no ReplyMessage, and the caller then
    // opens the folder instead.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace

void revealInExplorer(const QString& path)
{
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    if (info.isDir()) {
        openFolder(info.absoluteFilePath());
        return;
    }
    if (info.exists()) {
        if (!showItemOnBus(info.absoluteFilePath()))
            openFolder(info.absolutePath());
        return;
    }
    openFolder(info.absolutePath());
}

} // namespace shell

QHash<QString, QByteArray>& ownWriteDigests()
{
    static QHash<QString, QByteArray> digests;
    return digests;
}

void noteOwnWrite(const QString& path, const QByteArray& bytes)
{
    ownWriteDigests().insert(QFileInfo(path).absoluteFilePath(),
                             QCryptographicHash::hash(bytes, QCryptographicHash::Md5));
}

// Compares content, not time stamps, so a foreign rewrite with identical bytes still counts as
// own. A path never noted or a file that cannot be read gives false.
bool isOwnWrite(const QString& path)
{
    const auto it = ownWriteDigests().constFind(QFileInfo(path).absoluteFilePath());
    if (it == ownWriteDigests().constEnd())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return false;
    return hash.result() == *it;
}

QWidget* sheetTabsCase(QTabBar** tabs)
{
    auto* widget = new QWidget;
    widget->setObjectName(QStringLiteral("SheetTabs"));
    auto* bar = new QTabBar(widget);
    bar->addTab(QStringLiteral("Patterns"));
    bar->addTab(QStringLiteral("Samples"));
    bar->setCurrentIndex(0);
    if (tabs)
        *tabs = bar;
    return widget;
}

QString stripMnemonics(const QString& text)
{
    // "&&" is parked as U+0001 so that removing single ampersands cannot eat it: "&Cut && Paste"
    // becomes "Cut & Paste".
    QString out = text;
    out.replace(QLatin1String("&&"), QString(QChar(0x1)));
    out.remove(QLatin1Char('&'));
    out.replace(QChar(0x1), QLatin1Char('&'));
    return out;
}
