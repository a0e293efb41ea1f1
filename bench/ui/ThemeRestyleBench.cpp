// Restyling after a theme switch: 5,000 templated kit widgets, 30% of them on
// a hidden page, restyled by Theme::restyleTree; beside it, one application
// style sheet holding the same expanded sheets. budget_ratio >= 1 means the
// restyle stays under 150 ms, the latest start of the theme fade.
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/Restyle.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/control_kit.h"

#include "bench/BenchApplication.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace {

// The order matters to buildTree: entries 0 to 2 style QPushButton and entry 3 styles QLabel, in
// step with its i % 4 == 3 test. Adding or moving an entry breaks that match, and sheets then land
// on widgets their selectors don't address.
QStringList kitTemplates()
{
    return {
        controlsKitSwitch(kit::action(QStringLiteral("QPushButton"), QStringLiteral("padding: 5px 12px;"), QString()),
                          QStringLiteral("QPushButton { color: ${textStandard}; border: 1px solid ${border}; }")),
        controlsKitSwitch(kit::toggle(QStringLiteral("QPushButton"), QStringLiteral("padding: 4px;"), QStringLiteral("${radius.chip|3px}")),
                          QStringLiteral("QPushButton { color: ${textSecondary}; }")),
        controlsKitSwitch(kit::menuButton(QStringLiteral("QPushButton"), QStringLiteral("padding: 4px 8px;")),
                          QStringLiteral("QPushButton { background: ${surfaceRaised}; }")),
        popupsKitSwitch(kit::toast(QStringLiteral("QLabel"), QStringLiteral("padding: 6px;")), QStringLiteral("QLabel { color: ${textMuted}; }")),
    };
}

std::unique_ptr<QWidget> buildTree(int count)
{
    auto root = std::make_unique<QWidget>();
    auto* page = new QWidget(root.get());
    auto* hidden = new QWidget(root.get());
    // Hidden explicitly, so root->show() below leaves this page and its widgets hidden.
    hidden->hide();
    const QStringList templates = kitTemplates();
    for (int i = 0; i < count; ++i) {
        // Remainders 0, 1 and 2 go to the hidden page: of 5,000 widgets, 1,500 are hidden and
        // 3,500 sit on the other page.
        QWidget* parent = (i % 10) < 3 ? hidden : page;
        // The cast gives the two branches a common type, since QLabel* and QPushButton* don't
        // convert to each other.
        QWidget* w = (i % 4) == 3 ? static_cast<QWidget*>(new QLabel(QStringLiteral("L"), parent))
                                  : new QPushButton(QStringLiteral("B"), parent);
        applyThemeTemplate(w, templates[i % templates.size()]);
    }
    root->show();
    return root;
}

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void Theme_RestyleFiveThousandWidgets(benchmark::State& state)
{
    const BenchApplication benchApp;
    auto root = buildTree(5000);
    int kind = 0;
    double restyle = 0.0;
    for (auto _ : state) {
        // Switching the theme stays outside the clock. The increment comes first, so the first run
        // applies index 1 % kBuiltInThemeCount.
        theme::applyBuiltInTheme(++kind % kBuiltInThemeCount);
        const auto start = std::chrono::steady_clock::now();
        Theme::restyleTree(root.get());
        restyle += msSince(start);
    }
    const double perSwitch = restyle / double(state.iterations());

    // One application sheet of the same expanded sheets, for comparison.
    QString sheet;
    for (const QString& t : kitTemplates())
        sheet += expandThemeTemplate(t);
    const auto start = std::chrono::steady_clock::now();
    qApp->setStyleSheet(sheet);
    // Events are processed inside the timed span, so work that Qt posts for the new sheet counts
    // too. The tree is still shown here.
    QCoreApplication::processEvents();
    const double appSheet = msSince(start);
    // The sheet is application-wide, so it is cleared rather than left to style other widgets.
    qApp->setStyleSheet(QString());

    state.counters["restyle_ms"] = perSwitch;
    state.counters["app_sheet_ms"] = appSheet;
    // Below 1 the tree restyle is the quicker one: 60 ms against 240 ms gives 0.25.
    state.counters["vs_app_sheet"] = appSheet > 0.0 ? perSwitch / appSheet : 0.0;
    state.counters["budget_ratio"] = perSwitch > 0.0 ? 150.0 / perSwitch : 0.0;
}

} // namespace

BENCHMARK(Theme_RestyleFiveThousandWidgets)->Unit(benchmark::kMillisecond)->Iterations(5);
