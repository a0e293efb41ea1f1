#pragma once
// Icon-only glyph buttons and the page and view switch buttons, drawn from
// the palette.

#include <QAbstractButton>
#include <QIcon>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <cstdint>

namespace glyphbutton {

enum Tint : std::uint8_t { Normal = 0, Danger = 1 };

class Painter : public QObject
{
public:
    Painter(QAbstractButton* button, const QString& glyph, int size, std::uint8_t tint, bool showChecked);
    ~Painter() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    QAbstractButton* button = nullptr;
    QString glyph;
    int size = 16;
    std::uint8_t tint = Normal;
    bool showChecked = false;
};

/** Turns the button into an icon-only button painted from the icon roles. */
void install(QAbstractButton* button, const QString& glyph, int size, std::uint8_t tint, bool showChecked);

} // namespace glyphbutton

namespace pagebutton {

class PageButton : public QPushButton
{
public:
    explicit PageButton(QWidget* parent = nullptr);
    ~PageButton() override;

    /** Renders the normal, hover and active icons from svgPath at the icon
        size (ratios 1 and 2), then takes hovered from the pointer and sets
        the icon by the icon rule. */
    void renderIcons();
    /** The icon rule: active (with the line icons) shows activeIcon,
        else hovered shows hoverIcon, else normalIcon. */
    void applyIconRule();
    void setActive(bool on);

    QString iconName;
    QString svgPath;
    QIcon normalIcon, hoverIcon, activeIcon;
    bool hovered = false;
    bool active = false;
    bool hoverPlate = true;
    bool activePlate = true;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
};

} // namespace pagebutton
