#pragma once

// The control kit: one flat look for the buttons, toggles, combo boxes, menus,
// tooltips, toasts and scroll bars of the main window's chrome. Each builder
// returns a style-sheet template: the kit rules, then skin markup through
// which a worn skin may lay a picture behind each control state. Views choose
// between the kit and their own styling with the look options controls.style,
// popups.style and scrollBars.style; MORVELLAN_KIT_OFF switches the kit off
// for the process (the builders then return their rules alone).

#include <QColor>
#include <QString>
#include <QStringList>

#include <array>
#include <utility>
#include <vector>

class QPushButton;
class QWidget;

/** True when MORVELLAN_KIT_OFF holds a non-zero integer ("0x" hex, leading 0
    octal); read once. */
bool kitStyleDisabled();

/** The four insets of "padding" and "padding-*" declarations, in px: top,
    right, bottom, left (0 where nothing is given). */
void parsePaddingDeclarations(const QString& declarations, std::array<int, 4>& insets);

/** `plainSheet` alone with the kit off, else the two in a controls.style=kit block. */
QString controlsKitSwitch(const QString& kitSheet, const QString& plainSheet);

/** `plainSheet` alone with the kit off, else the two in a popups.style=kit block. */
QString popupsKitSwitch(const QString& kitSheet, const QString& plainSheet);

/** A selector suffix and the skin state its rule asks for. */
using SkinState = std::pair<QString, QString>;

/** The skin markup of one selector and slot; empty with the kit off. */
QString expandSkinMarkup(const char* slot, const QString& selector, const QString& paddingDeclarations,
                         const QString& edges, const std::vector<SkinState>& states, const QString& extraFacts,
                         const QString& firstStateDeclarations, const QString& trailer);

namespace kit {

/** "w,w,w,w": every edge as wide as the theme's border.width. */
const QString& allEdges();

/** "${plainRole}" with the kit off, else a controls.style=kit choice of the two roles. */
QString tokenSwitch(const char* kitRole, const char* plainRole);

/** Skin markup with the rest, hover, pressed and disabled states. */
QString skinStates(const char* slot, const QString& selector, const QString& paddingDeclarations,
                   const QString& firstStateDeclarations);

QString action(const QString& selector, const QString& declarations, const QString& skinPadding);
QString toggle(const QString& selector, const QString& declarations, const QString& radius);
QString menuButton(const QString& selector, const QString& declarations);
QString combo(const QString& declarations);
QString comboList();
QString menu();
QString toolTip();
QString toast(const QString& selector, const QString& declarations);
QString scrollBars();

/** The template glyph hook: a copy of the glyph's one-colour drawing with
    "#000000" in `colour`, in the cache folder as "kit-<name>-<rrggbb>[-p<crc>].svg";
    empty when the glyph has no drawing or it is over 65,536 bytes. Answers are
    kept per name, colour and icon-folder generation. [[ gui_thread ]] */
QString glyphFile(const QString& name, const QColor& colour);

} // namespace kit

namespace uikit {

/** A finished QMenu sheet: the kit's menu while the kit is on and popups.style
    is kit, else the classic sheet filled from the current palette. [[ gui_thread ]] */
QString menuStyleSheet();

} // namespace uikit

/** The menu button of a panel row (the mixer inspector's "Input" and "Output"). */
QPushButton* makeInspectorMenuButton(QWidget* parent, const QString& text);
