#pragma once

// The theme editor window: a main panel of choices (start preset, dark or
// light, tint, brightness, contrast, accent) that derive the whole palette,
// and a colour list of every role that can be set by hand. Every change is
// applied live and saved 500 ms later through the setup's callbacks.

#include "ui/settings/ThemeFiles.h"
#include "ui/themeeditor/ThemeDerive.h"
#include "ui/themeeditor/ThemeEditorWidgets.h"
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

class ThemeEditorDialog : public QDialog
{
public:
    ThemeEditorDialog(QWidget* parent, ThemeEditorSetup setup);
    ~ThemeEditorDialog() override;

    QWidget* buildMain();
    QWidget* buildList();
    void filterColours(const QString& text);
    void showList(bool show);
    void setStatus(const QString& text, bool withDot);
    static QLabel* sectionTitle(const QString& text, QWidget* parent);
    static QLabel* hintLabel(const QString& text, QWidget* parent);
    static QWidget* sliderRow(const QString& name, GradientSlider* slider, QWidget* parent);

    void loadSeeds();
    void paletteChanged(int level);
    void pickColour(const PaletteRoleEntry& role);
    void lightColour(const QString& key);
    void endLight(bool apply);
    void refreshColourList();
    void save();
    void finishSession();
    void done(int result) override;
    void undoAll();
    /** The seeds with the hand changes laid over them; the opening palette
        while no seed was moved. */
    ThemePalette paletteFromSeeds() const;
    void seedEdited(int level);
    void rename(const QString& text);
    void shareNow();
    void onApplyThrottle();
    void onLightDelay();
    void onFlagClearing();
    void onContrastChanged(double value, bool final);
    void onAccentStrengthChanged(double value, bool final);
    QList<QColor> accentStrengthGradient() const;
    QList<QColor> accentHueGradient() const;
    void showReadabilityProblem();
    void toggleColourList();
    /** Puts the editor back on the current look after Undo All (the setup's new run). */
    void resetToCurrentLook(const ThemeEditorSetup& setup);
    /** The scripted run of the self-check; either callback may be empty. */
    void runSelfCheck(QJsonObject& report, const QString& folder, const std::function<void(const QString&)>& windowPicture,
                      const std::function<QJsonObject()>& state);

    ThemeEditorSetup setup;
    ThemePalette referencePalette; // every derivation starts here
    ThemePalette startPalette;     // the palette when the window opened
    ThemePalette editedPalette;    // what the editor shows and applies
    QString themeName;
    themederive::Seeds seeds;
    themederive::Seeds seedsAtOpen;
    QHash<QString, QColor> handChanged;
    QHash<QString, QColor> handChangedAtOpen;
    bool untouched = true;
    bool changed = false; // a change waits to be saved
    bool sessionFinished = false;
    bool repaintPending = false;
    QString pendingLitKey;
    QString litKey;
    QTimer saveTimer, repaintTimer, hoverTimer, highlightTimer;
    QList<ThemeEditorPreset> presetList;
    QList<PresetChip*> presetChips;

    QLineEdit* nameField = nullptr;
    QLabel* statusLabel = nullptr;
    Segmented* background = nullptr;
    GradientSlider* tintSlider = nullptr;
    GradientSlider* tintStrengthSlider = nullptr;
    GradientSlider* brightnessSlider = nullptr;
    GradientSlider* contrastSlider = nullptr;
    GradientSlider* accentHueSlider = nullptr;
    GradientSlider* accentStrengthSlider = nullptr;
    ReadLine* readLine = nullptr;
    ToggleRow* listToggle = nullptr;
    QWidget* listPanel = nullptr;
    QWidget* listDivider = nullptr;
    QLineEdit* listSearch = nullptr;
    QScrollArea* listScroll = nullptr;
    QLabel* changeCount = nullptr;
    QList<ColourRow*> rows;
    QList<int> rowGroups;
    QList<QLabel*> headers;
    QList<int> headerGroups;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildFrame();
};

} // namespace themeeditor
