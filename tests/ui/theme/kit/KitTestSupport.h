#pragma once
// Shared bits of the kit tests: the artefacts folder and a themed host window.

#include "ui/theme/ThemePalette.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

namespace kittest {

inline QString artefact(const char* name)
{
    QDir().mkpath(MORVELLAN_ARTEFACTS_DIR);
    return QString(MORVELLAN_ARTEFACTS_DIR) + "/" + name;
}

inline QString dataFile(const char* name)
{
    return QString(MORVELLAN_KIT_DATA_DIR) + "/" + name;
}

/** A window in the theme's colours with a few rows of text. */
struct Host
{
    explicit Host(QSize size = { 1000, 620 }, QPoint at = { 200, 100 })
    {
        const ThemePalette& p = currentPalette();
        window.setObjectName("host");
        window.setStyleSheet(QString("#host { background: %1; } QLabel { color: %2; font-size: 14px; }")
                                 .arg(p[PaletteRole::workspaceBg].name(), p[PaletteRole::textStandard].name()));
        auto* layout = new QVBoxLayout(&window);
        for (int i = 0; i < 8; ++i)
            layout->addWidget(new QLabel(QString("Track %1   Audio   -6.0 dB").arg(i + 1), &window));
        window.resize(size);
        window.move(at);
        window.show();
        QApplication::processEvents();
    }
    QWidget window;
};

} // namespace kittest
