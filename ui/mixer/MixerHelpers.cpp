/*
 * Turns values into text and text into values for the mixer, applies its menu and font looks, and
 * picks a folder for diagnostics. The functions keep no state between calls. The two song key
 * functions share one path: the current key is packed into a word and decoded by songKeyFromWord,
 * so both follow the same table and the same rules.
 */
#include "ui/mixer/MixerHelpers.h"

#include "ui/shared/SongKey.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/control_kit.h"

#include <QCoreApplication>
#include <QDir>
#include <QMenu>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryFile>

#include <cmath>

QString panText(double pan)
{
    // Rounding comes before the test for zero, so a pan of -0.004 reads "Center" and not "0 Left".
    const long a = std::lround(std::abs(pan) * 100.0);
    if (a == 0)
        return QStringLiteral("Center");
    return QStringLiteral("%1 %2").arg(a).arg(pan < 0 ? QStringLiteral("Left") : QStringLiteral("Right"));
}

QString formatGainDb(double linear)
{
    // Written as a negated test so that NaN also ends up here.
    if (!(linear > 0))
        return QStringLiteral("-inf");
    // Rounds to tenths: 0.5 gives -60.2, then -60, then "-6.0". A gain of 0.999 rounds to negative
    // zero, which the next test catches because it compares equal to 0.0.
    double d = std::round(200.0 * std::log10(linear)) / 10.0;
    if (d == 0.0)
        d = 0.0; // no "-0.0"
    const QString text = QString::number(d, 'f', 1);
    return d > 0 ? QStringLiteral("+%1").arg(text) : text;
}

namespace {

// Accepts a whole number with or without "px"; anything else, such as "1.5px", counts as 0.
int paddingValue(QString v)
{
    v = v.trimmed();
    if (v.endsWith(QLatin1String("px")))
        v.chop(2);
    bool ok = false;
    const int n = v.trimmed().toInt(&ok, 10);
    return ok ? n : 0;
}

} // namespace

QMargins parseSkinPadding(const QString& text)
{
    int top = 0, right = 0, bottom = 0, left = 0;
    // Declarations apply in order, so "padding: 4px; padding-left: 10px" ends with left 10, while
    // the reverse order ends with 4.
    for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int colon = part.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString name = part.left(colon).trimmed().toLower();
        const QString value = part.mid(colon + 1).trimmed();
        if (name == QLatin1String("padding")) {
            const QStringList v = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (v.isEmpty())
                continue;
            // Missing values are filled in as in CSS: "4px 8px" gives top and bottom 4, right and
            // left 8; with three values, left copies right.
            const int a = paddingValue(v[0]);
            const int b = v.size() > 1 ? paddingValue(v[1]) : a;
            const int c = v.size() > 2 ? paddingValue(v[2]) : a;
            const int d = v.size() > 3 ? paddingValue(v[3]) : b;
            top = a;
            right = b;
            bottom = v.size() == 2 ? a : c;
            left = d;
        } else if (name == QLatin1String("padding-top")) {
            top = paddingValue(value);
        } else if (name == QLatin1String("padding-right")) {
            right = paddingValue(value);
        } else if (name == QLatin1String("padding-bottom")) {
            bottom = paddingValue(value);
        } else if (name == QLatin1String("padding-left")) {
            left = paddingValue(value);
        }
    }
    // QMargins is (left, top, right, bottom).
    return QMargins(left, top, right, bottom);
}

void applyMixerMenuStyle(QMenu* menu)
{
    if (!menu)
        return;
    // A menu that already has an object name keeps it.
    menu->setObjectName(menu->objectName().isEmpty() ? QStringLiteral("MixerMenu") : menu->objectName());
    applyThemeTemplate(menu,
        popupsKitSwitch(kit::menu(),
            QStringLiteral("QMenu { background: ${panelBg}; border: 1px solid ${border}; border-radius: ${radius.popup|8px}; "
                           "padding: 6px; }QMenu::item { padding: 7px 24px 7px 14px; margin: 1px 4px; border-radius: "
                           "${radius.chip|5px};  color: ${textBright}; background: transparent; }QMenu::item:selected { "
                           "background: ${hoverBg}; color: ${accent}; }QMenu::item:disabled { color: ${textMuted}; }"
                           "QMenu::separator { height: 1px; background: ${border}; margin: 4px 8px; }")));
}

void applyUiFont(QWidget* widget, int size)
{
    if (!widget)
        return;
    widget->setFont(makeUiFont(size + 2, 500, true));
}

const SongScaleRow* songScaleTable()
{
    // Bit k of a mask stands for the note k semitones above the root: 0xab5 has bits 0, 2, 4, 5,
    // 7, 9 and 11, the major scale. songKeyFromWord returns the row index, so the order matters
    // and the chromatic row must stay at 0.
    static const SongScaleRow rows[kSongScaleCount] = {
        { "Chromatic (off)", 0xfff }, { "Major", 0xab5 },          { "Natural Minor", 0x5ad },
        { "Harmonic Minor", 0x9ad },  { "Melodic Minor", 0xaad },  { "Dorian", 0x6ad },
        { "Phrygian", 0x5ab },        { "Lydian", 0xad5 },         { "Mixolydian", 0x6b5 },
        { "Locrian", 0x56b },         { "Major Pentatonic", 0x295 }, { "Minor Pentatonic", 0x4a9 },
        { "Blues", 0x4e9 },
    };
    return rows;
}

std::optional<std::pair<int, int>> songKeyFromWord(int word)
{
    // For 0x2ab5 the mask is 0xab5 and the root 2, which gives (1, 2).
    const int mask = word & 0xfff;
    const int root = (word >> 12) & 0xf;
    if (mask == 0)
        return std::nullopt;
    for (int i = 0; i < kSongScaleCount; ++i)
        if (songScaleTable()[i].mask == mask)
            return i >= 1 ? std::optional<std::pair<int, int>>(std::make_pair(i, root)) : std::nullopt;
    return std::nullopt;
}

std::optional<std::pair<int, int>> currentSongKey()
{
    const pitchedit::ScaleKey key = songKeyScale();
    return songKeyFromWord((key.mask & 0xfff) | ((key.root & 0xf) << 12));
}

namespace diag {

QString resolveDiagnosticsFolder()
{
    const QString env = qEnvironmentVariable("MORVELLAN_DIAGNOSTICS_DIR");
    if (!env.isEmpty()) {
        QDir().mkpath(env);
        return env;
    }
    // applicationDirPath() needs an application object; without one the path stays empty and the
    // probe is skipped.
    const QString app = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (!app.isEmpty()) {
        // Creating a real file shows whether the folder can be written to, which permission flags
        // alone may not.
        QTemporaryFile probe(app + QStringLiteral("/morvellan-XXXXXX.probe"));
        if (probe.open())
            return app; // the probe is removed with the object
    }
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // With no data location either, the program's folder is the last resort, and it may be empty.
    if (data.isEmpty())
        return app;
    const QString folder = data + QStringLiteral("/Morvellan");
    QDir().mkpath(folder);
    return folder;
}

} // namespace diag
