#pragma once

// The theme editor window: a main panel of choices (start preset, dark or
// light, tint, brightness, contrast, accent) that derive the whole palette,
// and a colour list of every role that can be set by hand. Every change is
// applied live and saved 500 ms later through the setup's callbacks.

#include "ui/settings/ThemeFiles.h"
#include "ui/theme/ThemePalette.h"

#include <QDialog>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QRect>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

struct ThemeEditorSetup
{
    std::function<void(int level)> apply;
    std::function<bool(const QString& name, const ThemePalette& palette, const QJsonObject& block, QString* error)> save;
    std::function<void()> undoAll;
    std::function<void(const QString& name)> share;
    ThemePalette reference;
    QJsonObject editorBlock;
    QString name;
    bool inPlace = false;
};

struct ThemeEditorPreset
{
    QString name;
    themederive::Seeds seeds;
};

/** The six "Start from" presets; only the first depends on the reference. */
QList<ThemeEditorPreset> themeEditorPresets(const ThemePalette& reference);

/** A 1 px line in borderSubtle that follows the theme. */
QWidget* makeThemeEditorDivider(QWidget* parent);

/** The Tint slider's 25 hue stops. */
QList<QColor> tintHueGradient(const themederive::Seeds& seeds);

namespace themeeditor {

class GradientSlider : public QWidget
{
public:
    explicit GradientSlider(QWidget* parent = nullptr);
    void setFromX(int x, bool final);
    double value = 0;
    bool dragging = false;
    std::function<void(double value, bool final)> changed;
    std::function<QList<QColor>()> stops;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

class Segmented : public QWidget
{
public:
    Segmented(const QStringList& labels, QWidget* parent = nullptr);
    void layoutItems();
    std::function<void(int)> changed;
    QStringList labels;
    QByteArray enabled;
    QList<QRect> items;
    int hover = -1;
    int current = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

class ColourRow : public QWidget
{
public:
    ColourRow(const QByteArray& role, const QString& label, QWidget* parent = nullptr);
    QByteArray role;
    QString label;
    QColor colour;
    bool hovered = false;
    bool handChanged = false;
    bool overArrow = false;
    bool highlighted = false;
    std::function<void()> click;
    std::function<void()> reset;
    std::function<void()> hover;
    std::function<void()> unhover;
    QRect arrowRect() const { return QRect(width() - 30, 4, 24, height() - 8); }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

/** A clickable line: the readability line and the colour-list row. */
class ClickLine : public QWidget
{
public:
    ClickLine(int height, QWidget* parent = nullptr);
    QString text;
    QString action;
    bool pill = false; // a "Start from" chip: the text centred in a rounded frame
    std::function<void()> clicked;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

class ThemeEditorDialog : public QDialog
{
public:
    ThemeEditorDialog(QWidget* parent, ThemeEditorSetup setup);
    ~ThemeEditorDialog() override;

    void finishSession();
    void done(int result) override;
    void save();
    void applyEdits(bool final);
    void refreshColourList();
    void rebuildAndApply(int level);
    void setListOpen(bool open);
    void lightUpRole(const QByteArray& role);
    void undoAll();
    void setHandColour(const QByteArray& role, const QColor& colour);
    void loadSeeds();
    ThemePalette composePalette() const;
    void shareNow();
    void onSaveTimer();
    void onRepaintTimer();
    void onHoverTimer();
    void onHighlightTimer();
    void onContrastChanged(double value, bool final);
    void onAccentStrengthChanged(double value, bool final);
    QList<QColor> accentStrengthGradient() const;
    QList<QColor> accentHueGradient() const;
    void showReadabilityProblem();
    void toggleColourList();
    void renameTheme(const QString& text);
    /** Puts the editor back on the current look after Undo All (the setup's new run). */
    void resetToCurrentLook(const ThemeEditorSetup& setup);
    /** The scripted run of the self-check; either callback may be empty. */
    void runSelfCheck(QJsonObject& report, const QString& folder, const std::function<void(const QString&)>& windowPicture,
                      const std::function<QJsonObject()>& state);

    ThemeEditorSetup setup;
    ThemePalette startPalette;
    ThemePalette referencePalette;
    ThemePalette editedPalette;
    themederive::Seeds seeds;
    QHash<QByteArray, QColor> handChanged;
    QHash<QByteArray, QColor> handChangedAtOpen;
    bool untouched = true;
    bool changed = false;
    bool repaintPending = false;
    bool sessionFinished = false;
    QByteArray pendingLitRole;
    QByteArray litRole;
    QString themeName;
    QString pendingStatus;
    QString pendingName;
    QTimer saveTimer, repaintTimer, hoverTimer, highlightTimer;

    QWidget* listPanel = nullptr;
    QWidget* listDivider = nullptr;
    QLineEdit* listSearch = nullptr;
    QScrollArea* listScroll = nullptr;
    QWidget* mainPanel = nullptr;
    QLabel* statusLabel = nullptr;
    QLineEdit* nameField = nullptr;
    QList<ColourRow*> rows;
    QList<QWidget*> presetChips;
    Segmented* background = nullptr;
    GradientSlider* tintSlider = nullptr;
    GradientSlider* tintStrengthSlider = nullptr;
    GradientSlider* brightnessSlider = nullptr;
    GradientSlider* contrastSlider = nullptr;
    GradientSlider* accentHueSlider = nullptr;
    GradientSlider* accentStrengthSlider = nullptr;
    ClickLine* readLine = nullptr;
    ClickLine* listToggle = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildFrame();
    void buildMain(QVBoxLayout* column);
    void buildList();
    void choiceMoved(bool final);
    void syncControls();
};

} // namespace themeeditor
