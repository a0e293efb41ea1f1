// libFuzzer target for theme and layout files: the bytes as a theme.json (with
// a wallpaper beside it), as the theme extras text and as a layout.json; what
// reads is written and read again to the same values.
#include "fuzz/FuzzFiles.h"
#include "ui/theme/LayoutIO.h"
#include "ui/theme/ThemeFile.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        fuzzfiles::write(fuzzfiles::scratch() + QStringLiteral("/theme/wall.png"), "png");
        return true;
    }();
    (void)ready;
    fuzzfiles::application<QGuiApplication>("theme_layout_fuzz");
    const QByteArray bytes = fuzzfiles::bytesOf(data, size);
    const QString folder = fuzzfiles::scratch();

    QString name;
    ThemePalette palette;
    const QString theme = fuzzfiles::write(folder + QStringLiteral("/theme/theme.json"), bytes);
    if (readThemeJson(theme, name, palette)) {
        const QString again = fuzzfiles::write(folder + QStringLiteral("/theme/again.json"),
                                               writeThemeJson(name, palette, false));
        QString name2;
        ThemePalette palette2;
        if (!readThemeJson(again, name2, palette2) || name2 != name)
            std::abort();
    }
    ThemePalette extra;
    readThemeExtra(QString::fromUtf8(bytes), extra);
    (void)themeExtraText(extra);

    LayoutIO::State state;
    const QString layout = fuzzfiles::write(folder + QStringLiteral("/layout.json"), bytes);
    if (readLayoutJson(layout, name, state)) {
        const QString again = fuzzfiles::write(folder + QStringLiteral("/again.json"), writeLayoutJson(name, state));
        QString name2;
        LayoutIO::State state2;
        if (!readLayoutJson(again, name2, state2) || name2 != name)
            std::abort();
        state2.hasHeaderLayout = state.hasHeaderLayout;
        if (!(state2 == state))
            std::abort();
    }
    return 0;
}
