#pragma once

// The flat icon button of the window's chrome: a rest and a hover picture
// swapped as the pointer comes and goes, or a one-colour glyph tinted from
// the palette's icon roles by state, with an optional plate behind it.

#include <QIcon>
#include <QPushButton>
#include <QString>

class HoverButton : public QPushButton
{
public:
    explicit HoverButton(QWidget* parent = nullptr);
    HoverButton(const QString& restIcon, const QString& hoverIcon, QWidget* parent = nullptr);

    /** Resolves both names through the themed icon set and loads them; leaves glyph mode. */
    void setIconNames(const QString& rest, const QString& hover);
    /** Loads the icons of the stored paths again. */
    void reloadIcons();
    /** Stores the glyph (20 px when the size is not positive); true when it is drawn. */
    bool setGlyph(const QString& name, int pixelSize);
    /** Decides whether the glyph is drawn instead of the icons. */
    bool refreshGlyph();
    /** Plate while hovered or pressed, plate while lit; repaints on a change. */
    void setDrawModes(bool hoverPlate, bool onPlate);
    /** Repaints when the lit state changes. */
    void setLit(bool lit);

    /** 0 plain, 1 the transport's play/pause/stop, 2 the record glyph. */
    static int glyphTone(const QString& name);
    /** The glyph's colour role for a state. */
    static QColor glyphInk(int tone, bool disabled, bool on, bool active);

    QString restIconPath, hoverIconPath;
    QString restName, hoverName;
    QIcon restIcon, hoverIcon;
    QString glyph;
    int glyphSize = 20;
    bool glyphActive = false;
    bool lit = false;
    bool hovered = false;
    bool recessed = false; // hover plate (the recessed tray)
    bool plate = false;    // plate while lit

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};
