/*
 * Builds the program's windows and dialogs without user input, then grabs, scans or times them and
 * answers an exit code. After a window is shown, an event loop or some processEvents() rounds give
 * it time before it is examined, since a layout or repaint still queued would falsify the result.
 * The picture modes for the start screen and the about dialog apply the theme before they build
 * their widgets. The icon sheet has two roles: a parent starts the program once for each scale,
 * and each child draws one picture for the parent to join.
 */
#include "app/DeveloperRuns.h"

#include "app/StartupTiming.h"
#include "app/ThemeArguments.h"
#include "app/Translations.h"
#include "devtools/hooks/DeveloperHooks.h"
#include "devtools/shots/ScreenshotTools.h"
#include "engine/devices/MidiIo.h"
#include "extensions/packages/LicencesDialog.h"
#include "ui/about/MorvellanAboutDialog.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/startscreen/MorvellanDashboard.h"
#include "ui/theme/ThemePalette.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace cli {
namespace {

void showOffscreen(QWidget* w)
{
    // Has to precede show(); the widget can then be laid out and grabbed without appearing on the
    // screen.
    w->setAttribute(Qt::WA_DontShowOnScreen);
    w->show();
}

void processEventsTimes(int n)
{
    for (int i = 0; i < n; ++i)
        QCoreApplication::processEvents();
}

// "--theme" (and "--theme-then") for a picture mode; failures are reported and the run goes on.
void applyModeTheme(const char* prefix)
{
    if (startup::themeArgument().isEmpty())
        return;
    QString error;
    if (!startup::applyThemeArguments(themeApplier({}, &error)))
        std::fprintf(stderr, "%s%s\n", prefix, error.toLocal8Bit().constData());
}

bool isTopHeaderBar(const QObject* o)
{
    // Compares class names at run time, so the class's header is not needed; renaming the class
    // would make this answer false without a compile error.
    return o->inherits("TopHeaderBar");
}

} // namespace

int runTextFitCheck(const QString& folder)
{
    // Set before the window is built, so code that reads the variable during construction already
    // sees it.
    qputenv("MORVELLAN_READY_COPIES", "off");
    QDir().mkpath(folder);
    QJsonArray list;
    int count = 0;

    auto window = std::make_unique<MainWindow>();
    window->setAttribute(Qt::WA_DontShowOnScreen);
    // One window serves both sizes. Each pass runs the event loop for 1500 ms after the resize, so
    // that delayed layout can settle before the scan and the picture.
    for (const QSize size : { QSize(1440, 900), QSize(1280, 800) }) {
        window->resize(size);
        window->show();
        waitInEventLoop(1500);
        const textfit::Result r = textfit::scanWidget(window.get(), QStringLiteral("main %1x%2").arg(size.width()).arg(size.height()));
        for (const QJsonValue& p : textfit::problemsJson(r))
            list.append(p);
        uishots::saveWidgetShot(window.get(), r,
                                QStringLiteral("%1/main_%2x%3.png").arg(folder).arg(size.width()).arg(size.height()));
        // The total comes from the results' own counts, not from the length of list, and it
        // decides the exit code.
        count += r.problems;
    }

    QObject* header = nullptr;
    // Takes the first match in the window's whole object tree. Without one the menus are left out,
    // which does not count as a problem.
    for (QObject* child : window->findChildren<QObject*>()) {
        if (isTopHeaderBar(child)) {
            header = child;
            break;
        }
    }
    if (header) {
        int number = 0;
        for (QMenu* menu : header->findChildren<QMenu*>()) {
            // A menu that has not been opened may not have its final size, so it is sized before
            // the scan and the grab.
            menu->adjustSize();
            const textfit::Result r = textfit::scanMenu(menu, QStringLiteral("menu %1").arg(number), 640);
            for (const QJsonValue& p : textfit::problemsJson(r))
                list.append(p);
            count += r.problems;
            menu->grab().save(QStringLiteral("%1/menu_%2.png").arg(folder).arg(number, 2, 10, QLatin1Char('0')));
            ++number;
        }
    }

    {
        auto dialog = std::make_unique<SettingsDialog>(window.get());
        count += textfit::checkSettingsPages(dialog.get(), folder, list);
    }
    {
        auto dashboard = std::make_unique<MorvellanDashboard>();
        dashboard->resize(1080, 660);
        showOffscreen(dashboard.get());
        waitInEventLoop(800);
        count += textfit::checkStartScreen(dashboard.get(), folder, list);
        dashboard->hide();
    }

    const QString language = i18n::currentLanguage();
    QFile json(folder + QStringLiteral("/textfit.json"));
    // A file that cannot be opened is skipped; the printed summary and the exit code still carry
    // the result.
    if (json.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const QJsonObject o { { QStringLiteral("language"), language }, { QStringLiteral("problems"), count },
                              { QStringLiteral("list"), list } };
        json.write(QJsonDocument(o).toJson(QJsonDocument::Indented));
    }
    QFile text(folder + QStringLiteral("/textfit.txt"));
    if (text.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QString out = QStringLiteral("language %1, %2 problem(s)\n").arg(language).arg(count);
        for (const QJsonValue& v : list) {
            const QJsonObject p = v.toObject();
            QString shown = p.value(QStringLiteral("text")).toString().left(80);
            shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
            out += QStringLiteral("%1 | %2 | %3 | needs %4 has %5 | %6\n")
                       .arg(p.value(QStringLiteral("surface")).toString(), p.value(QStringLiteral("kind")).toString(),
                            shown)
                       .arg(p.value(QStringLiteral("needed")).toInt())
                       .arg(p.value(QStringLiteral("available")).toInt())
                       .arg(p.value(QStringLiteral("path")).toString());
        }
        text.write(out.toUtf8());
    }
    std::printf("text-fit-check: %d problem(s), language %s\n", count, language.toUtf8().constData());
    std::fflush(stdout);
    window.reset();
    return count != 0 ? 1 : 0;
}

int runIconSheet(const QString& picture, const QStringList& arguments)
{
    // Children started by combineIconSheet carry both the option and the scale variable, so they
    // draw a single picture and never start further children. Setting QT_SCALE_FACTOR by hand also
    // gives one picture, at that scale.
    if (arguments.indexOf(QStringLiteral("--icon-sheet-single"), 1) > 0 || qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
        auto window = std::make_unique<MainWindow>();
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->resize(1700, 1000);
        window->show();
        MainWindow* w = window.get();
        QTimer::singleShot(300, w, [w, picture] { MainWindow::runIconSheet(w, picture); });
        return QApplication::exec();
    }
    return combineIconSheet(picture, arguments, QCoreApplication::applicationFilePath());
}

int combineIconSheet(const QString& picture, const QStringList& arguments, const QString& program, int childTimeoutMs)
{
    const QFileInfo info(picture);
    const QString base = info.absolutePath() + QLatin1Char('/') + info.completeBaseName();
    QStringList passThrough;
    for (const char* option : { "--theme", "--theme-then", "--theme-boot" }) {
        const QString name = QString::fromLatin1(option);
        const QString value = startup::argumentValue(arguments, name);
        if (!value.isEmpty())
            passThrough << name << value;
    }

    QList<QImage> kept;
    for (const char* scale : { "1", "1.25", "1.5", "2" }) {
        const QString output = base + QLatin1Char('@') + QLatin1String(scale) + QStringLiteral("x.png");
        QFile::remove(output);  // a picture of an earlier run must not count
        auto env = QProcessEnvironment::systemEnvironment();
        // Qt reads this variable while the application starts, so each scale needs a process of
        // its own.
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(scale));
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(program, QStringList { QStringLiteral("--icon-sheet"), output, QStringLiteral("--icon-sheet-single") }
                                 + passThrough);
        // False on a timeout and also when the program could not be started. The second wait lets
        // the killed child go before its QProcess is destroyed.
        if (!child.waitForFinished(childTimeoutMs)) {
            child.kill();
            child.waitForFinished(5000);
            std::fprintf(stderr, "icon-sheet: the %sx run did not finish\n", scale);
            continue;
        }
        QImage image(output);
        // The child's exit code is not looked at; a readable picture at output is what counts as
        // success.
        if (image.isNull()) {
            std::fprintf(stderr, "icon-sheet: no picture from the %sx run\n", scale);
            continue;
        }
        kept.append(image);
    }

    if (!kept.isEmpty()) {
        constexpr int gap = 24;
        int width = 0;
        int height = 0;
        for (const QImage& image : kept) {
            // A gap follows each picture, the last one included: widths of 100, 125, 150 and 200
            // give 575 + 4 x 24 = 671.
            width += image.width() + gap;
            height = qMax(height, image.height());
        }
        QImage sheet(width, height, QImage::Format_RGB32);
        // A new QImage has undefined contents, and the gaps and the space below lower pictures are
        // not drawn over later.
        sheet.fill(currentPalette()[PaletteRole::workspaceBg]);
        QPainter p(&sheet);
        int x = 0;
        for (const QImage& image : kept) {
            p.drawImage(x, 0, image);
            x += image.width() + gap;
        }
        p.end();
        sheet.save(picture);
    }
    // A partial sheet is still saved, but success needs all four scales.
    return kept.size() == 4 ? 0 : 1;
}

int runDashboardShots(const QString& folder)
{
    applyModeTheme("dashboard-shots: ");
    auto dashboard = std::make_unique<MorvellanDashboard>();
    dashboard->resize(1080, 660);
    showOffscreen(dashboard.get());
    int saved = 0;
    QWidget* d = dashboard.get();
    // Runs once exec() has started, so quit() has a loop to end. saved is written by reference
    // while exec() keeps this frame alive.
    QTimer::singleShot(0, d, [&saved, d, folder] {
        saved = startScreenShots(d, folder);
        QCoreApplication::quit();
    });
    QApplication::exec();
    return saved < 1 ? 1 : 0;
}

int runAboutShot(const QString& folder)
{
    QDir().mkpath(folder);
    // Must come before the backdrop, whose style sheet takes its colour from the palette at that
    // moment.
    applyModeTheme("about-shot: ");

    auto backdrop = std::make_unique<QWidget>();
    backdrop->setStyleSheet(QStringLiteral("QWidget { background-color: %1; }")
                                .arg(currentPalette()[PaletteRole::workspaceBg].name()));
    auto* about = new MorvellanAboutDialog(backdrop.get());
    showOffscreen(about);
    processEventsTimes(6);
    // May be null; then just the picture at rest and the licences are taken, otherwise up to seven
    // pictures.
    auto* icon = about->findChild<abouticon::IconWidget*>();

    int count = 0;
    // Three event rounds let the last pointer step be painted before the grab; a failed save is
    // not counted.
    auto shot = [&](const QString& name) {
        processEventsTimes(3);
        if (about->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")))
            ++count;
    };
    shot(QStringLiteral("about_rest"));
    if (icon) {
        const double w = icon->width();
        const double h = icon->height();
        // Positions are fractions of the icon's size: in a 200 x 200 icon, (0.5, 0.9) is (100,
        // 180), and (-0.2, -0.1) is (-40, -20), outside its top left corner.
        auto drive = [&](double fx, double fy, bool press, double seconds) {
            abouticon::drivePointer(icon, QPointF(fx * w, fy * h), press, seconds);
        };
        drive(-0.2, -0.1, false, 1.0);
        shot(QStringLiteral("about_lean_topleft"));
        drive(0.68, 0.62, false, 1.0);
        shot(QStringLiteral("about_hover_letter"));
        drive(0.5, 0.9, false, 1.0);
        shot(QStringLiteral("about_lean_bottom"));
        static const std::pair<bool, double> streak[] = { { true, 0.05 }, { false, 0.1 }, { true, 0.05 },
                                                          { false, 0.1 }, { true, 0.05 }, { false, 0.2 } };
        // Three presses on the centre, 0.55 s in total. The same icon is driven throughout, so
        // order and times matter: the four presses that follow make seven before the last picture.
        for (const auto& [press, seconds] : streak)
            drive(0.5, 0.5, press, seconds);
        shot(QStringLiteral("about_game_streak3"));
        for (int i = 0; i < 4; ++i) {
            drive(0.5, 0.5, true, 0.05);
            drive(0.5, 0.5, false, 0.08);
        }
        drive(0.5, 0.5, false, 0.15);
        shot(QStringLiteral("about_game_fullstack"));
    }

    {
        thirdparty::Dialog licences(nullptr, QStringLiteral("qt"));
        showOffscreen(&licences);
        processEventsTimes(6);
        if (licences.grab().save(folder + QStringLiteral("/licences.png")))
            ++count;
    }
    std::printf("about-shot: %d pictures in %s\n", count, folder.toUtf8().constData());
    std::fflush(stdout);
    return count < 1 ? 1 : 0;
}

int runStartupTiming()
{
    writeStartupTiming("timing boot");
    // The base moves to the present uptime here and again before the main window is built, so each
    // part is timed from its own start.
    startuptiming::setTimingBase(app::uptimeTimer().elapsed());

    std::unique_ptr<MorvellanDashboard> dashboard;
    {
        TimingPhase phase(QStringLiteral("dashboard"));
        dashboard = std::make_unique<MorvellanDashboard>();
        dashboard->resize(1080, 660);
        // Installed before the paint, or the first paint would already be over when the watch
        // begins.
        startuptiming::watchFirstPaint(dashboard.get(), "timing main menu");
        paintOffscreen(dashboard.get());
        perfLogMark(phase);
    }
    {
        auto dialog = std::make_unique<SettingsDialog>(dashboard.get());
        paintOffscreen(dialog.get());
        const QString shots = qEnvironmentVariable("MORVELLAN_MENU_SETTINGS_SHOTS");
        if (!shots.isEmpty())
            SettingsDialog::captureAllPages(dialog.get(), shots);
    }

    startuptiming::setTimingBase(app::uptimeTimer().elapsed());
    std::unique_ptr<MainWindow> window;
    {
        TimingPhase phase(QStringLiteral("MainWindow"));
        window = std::make_unique<MainWindow>();
        window->resize(1600, 1000);
        startuptiming::watchFirstPaint(window.get(), "timing open project");
        paintOffscreen(window.get());
        perfLogMark(phase);
    }
    {
        auto dialog = std::make_unique<SettingsDialog>(window.get());
        paintOffscreen(dialog.get());
        QElapsedTimer timer;
        // Starts after the dialog has been built and painted, so the mark covers just opening the
        // six pages and one round of events.
        timer.start();
        for (const char* page : { "General", "Audio", "Hardware", "Plugins", "Shortcuts", "Packages" })
            SettingsDialog::openPagePath(dialog.get(), QString::fromLatin1(page));
        QCoreApplication::processEvents();
        addStartupTimingMark(QStringLiteral("settings-each-section-first-page=%1ms").arg(timer.elapsed()));
    }

    // Keeps the loop running for 4 s, so that work deferred past the first paint can run before
    // the closing marks are written.
    QTimer::singleShot(4000, qApp, &QCoreApplication::quit);
    QApplication::exec();

    const int ports = midiio::inputPortCount();
    int open = 0;
    // Counted after the wait; three ports of which two are open read "midi-devices=3 open=2".
    for (int i = 0; i < ports; ++i)
        open += midiio::isInputPortOpen(i) ? 1 : 0;
    addStartupTimingMark(QStringLiteral("midi-devices=%1 open=%2 scanning=%3")
                             .arg(ports)
                             .arg(open)
                             .arg(midiio::isInputRunning() ? 1 : 0));
    writeStartupTiming("timing deferred");
    window.reset();
    dashboard.reset();
    return 0;
}

} // namespace cli
