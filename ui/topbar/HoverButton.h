#pragma once

// A flat push button of the header: rest and hover icons, a glyph named after
// its action, the tray look it sits in and a lit state. Until the top bar's
// own drawing is built, the glyph is a small vector figure in the text colour.

#include <QPushButton>
#include <QString>

class HoverButton : public QPushButton
{
public:
    explicit HoverButton(QWidget* parent = nullptr);

    /** Stores the rest and hover icon paths and loads them. */
    void setIconNames(const QString& rest, const QString& hover);
    /** Loads the icons again (after a theme change). */
    void reloadIcons();
    /** The glyph drawn on the button; 20 px when the size is not positive. */
    void setGlyph(const QString& name, int pixelSize);
    /** The tray look and the plate look; repaints on a change. */
    void setDrawModes(bool recessedTray, bool plate);
    /** Repaints when the lit state changes. */
    void setLit(bool lit);

    QString restIconPath, hoverIconPath;
    QString glyph;
    int glyphSize = 20;
    bool recessed = false;
    bool plate = false;
    bool lit = false;
    bool hovered = false;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};
