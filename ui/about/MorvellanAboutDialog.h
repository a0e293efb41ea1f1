#pragma once
// The about box: the glass icon, the name, the dot-matrix display, the
// credits roll and two links (the web site, the third-party licences).

#include "ui/about/AboutWidgets.h"

#include <QDialog>
#include <QUrl>

#include <functional>

class MorvellanAboutDialog : public QDialog
{
public:
    explicit MorvellanAboutDialog(QWidget* parent = nullptr);

    abouticon::IconWidget* icon = nullptr;
    aboutlcd::Display* display = nullptr;
    Credits::CreditsRollWidget* credits = nullptr;

    /** "site" opens the web site; any other link the third-party licences, modally. */
    void openLink(const QString& link);

    /** How addresses open; empty means the desktop's browser. */
    static std::function<void(const QUrl&)>& urlOpener();
    /** The licences dialog over a parent; the extension layer fills it. */
    static std::function<void(QWidget* parent)>& licencesHook();
};
