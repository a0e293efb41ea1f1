/*
 * Turns the argument list into at most one mode request and parses the values that go with it.
 * firstMode walks the rows in number order and asks matchMode about each; matchMode finds the
 * option, takes its required values through valuesAfter and answers an empty request, which tests
 * false, when they do not fit. Searches start at index 1, so the program path is never taken for
 * an option.
 */
#include "app/CommandLineModes.h"

#include <array>

namespace cli {
namespace {

// The argument after the first occurrence of option, or nothing when the
// option is absent or too close to the end for count values.
std::optional<QStringList> valuesAfter(const QStringList& args, const QString& option, int count)
{
    const qsizetype at = args.indexOf(option, 1);
    // With 4 arguments and the option at 1, two values fit (1 + 2 < 4); with the option at 2 they
    // do not (2 + 2 = 4). Values are taken as they stand, even when one looks like another option.
    if (at < 1 || at + count >= args.size())
        return std::nullopt;
    return args.mid(at + 1, count);
}

ModeRequest request(int mode, const QString& option, QStringList values, const QStringList& args)
{
    ModeRequest r;
    r.mode = mode;
    r.option = option;
    r.values = std::move(values);
    r.arguments = args;
    return r;
}

ModeRequest simple(const QStringList& args, int mode, int count)
{
    const QString option = optionOfMode(mode);
    if (auto values = valuesAfter(args, option, count))
        return request(mode, option, *values, args);
    return {};
}

} // namespace

QString ModeRequest::value(const QString& opt) const
{
    const auto v = valuesAfter(arguments, opt, 1);
    return v ? v->first() : QString();
}

bool ModeRequest::flag(const QString& opt) const
{
    return arguments.indexOf(opt, 1) > 0;
}

QString optionOfMode(int mode)
{
    // Indexed by mode number, so the order must follow the Mode enum. HeadlessRender and
    // HeadlessExport list one of their names here; matchMode knows the others.
    static const std::array<const char*, LastMode + 1> names {
        "",
        "--write-hang-dump",
        "--crash-test",
        "--sheet-shots",
        "--test-extension",
        "--skin-sheet",
        "--shot",
        "--flp-render",
        "--export-dawproject",
        "--bench-scroll",
        "--ready-copy-safety",
        "--text-fit-check",
        "--window-shot",
        "--update-notice-shot",
        "--update-window-shot",
        "--pad-shot",
        "--icon-sheet",
        "--dashboard-shots",
        "--about-shot",
        "--startup-timing",
    };
    if (mode < 0 || mode > LastMode)
        return {};
    return QString::fromLatin1(names[size_t(mode)]);
}

ModeRequest matchMode(const QStringList& args, int mode)
{
    switch (mode) {
    case WriteHangDump:
        if (args.size() == 5 && args.at(1) == optionOfMode(mode))
            return request(mode, args.at(1), args.mid(2), args);
        return {};
    case TestExtension:
    case SkinSheet:
    case Shot:
    case StartupTiming: {
        const QString option = optionOfMode(mode);
        // The extension runner and the skin sheet read their own values.
        return args.indexOf(option, 1) > 0 ? request(mode, option, {}, args) : ModeRequest();
    }
    case HeadlessRender: {
        // A present "--flp-render" without its value blocks "--import-render".
        const QString flp = QStringLiteral("--flp-render");
        if (args.indexOf(flp, 1) > 0)
            return simple(args, mode, 1);
        const QString import = QStringLiteral("--import-render");
        if (auto v = valuesAfter(args, import, 1))
            return request(mode, import, *v, args);
        return {};
    }
    case HeadlessExport:
        // The first name in this order that is present decides, wherever it stands. A
        // "--export-dawproject" at the very end gives no match even when a complete "--export-rpp
        // in out" comes before it.
        for (const char* name : { "--export-dawproject", "--export-rpp", "--export-als", "--export-flp" }) {
            const QString option = QString::fromLatin1(name);
            if (args.indexOf(option, 1) < 1)
                continue;
            if (auto v = valuesAfter(args, option, 2))
                return request(mode, option, *v, args);
            return {};
        }
        return {};
    case ReadyCopySafety:
        return simple(args, mode, 2);
    case CrashTest:
    case SheetShots:
    case BenchScroll:
    case TextFitCheck:
    case WindowShot:
    case UpdateNoticeShot:
    case UpdateWindowShot:
    case PadShot:
    case IconSheet:
    case DashboardShots:
    case AboutShot:
        return simple(args, mode, 1);
    default:
        return {};
    }
}

ModeRequest firstMode(const QStringList& args, int from, int to)
{
    // Clamping skips the NoMode row and numbers past the table; a range that is empty afterwards
    // gives an empty request.
    for (int mode = qMax(from, 1); mode <= qMin(to, int(LastMode)); ++mode) {
        if (ModeRequest r = matchMode(args, mode))
            return r;
    }
    return {};
}

std::optional<QSize> parseSize(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('x'));
    // "1280x774" gives two parts; "1280" gives one and "1x2x3" three, so both are refused. An
    // upper-case X does not split.
    if (parts.size() != 2)
        return std::nullopt;
    bool okW = false, okH = false;
    const int w = parts.at(0).toInt(&okW);
    const int h = parts.at(1).toInt(&okH);
    if (!okW || !okH || w <= 0 || h <= 0)
        return std::nullopt;
    return QSize(w, h);
}

double parseSeconds(const QString& text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok ? v : 0.0;
}

int parseCount(const QString& text)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    // "3.5" or a number beyond the range of int gives 0 too, while a negative one passes
    // unchanged.
    return ok ? v : 0;
}

bool stopsEngineAfter(int mode)
{
    // Rows 5 to 19 without 6 and 10: Shot ends the process itself, and ReadyCopySafety returns
    // before this is asked.
    return mode >= SkinSheet && mode <= LastMode && mode != Shot && mode != ReadyCopySafety;
}

bool isHeadlessShotRun(const QStringList& args)
{
    // Presence is enough here: a "--window-shot" without its output counts, although matchMode
    // would not match it.
    for (const char* name : { "--window-shot", "--bench-scroll", "--dashboard-shots", "--about-shot",
                              "--icon-sheet", "--skin-sheet" }) {
        if (args.indexOf(QString::fromLatin1(name), 1) > 0)
            return true;
    }
    return false;
}

} // namespace cli
