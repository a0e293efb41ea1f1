/*
 * Implements the scripts' project interface on top of one main window. The shared object from
 * instance() has to be given a window through setWindow() before its queries have anything to
 * read, and each query then looks at that window afresh, so two calls can differ if the project
 * changed in between.
 */
#pragma once
// The project as extensions read it: copies of the window's facts, nothing
// changed. Empty answers while no window is set. [[ gui_thread ]]

#include "ui/shared/ScriptBridge.h"

#include <QPointer>

class MainWindow;

class MainWindowProjectBridge final : public Scripts::ProjectBridge
{
public:
    /** The one bridge of the program. */
    static MainWindowProjectBridge& instance();

    // Takes no ownership; null detaches the bridge again.
    void setWindow(MainWindow* window);
    MainWindow* window() const;

    double tempo() const override;
    int trackCount() const override;
    QString name() const override;
    QList<Scripts::PatternRow> patterns() const override;
    QString activePattern() const override;
    bool notes(const QString& patternId, QList<Scripts::NoteRow>& out) const override;
    QList<Scripts::TrackRow> tracks() const override;
    QList<Scripts::ClipRow> clips() const override;
    double playhead() const override;
    bool isPlaying() const override;
    QList<Scripts::SampleRow> samples() const override;
    QList<Scripts::PluginRow> plugins() const override;
    int32_t currentInstrument() const override;
    bool parameters(int32_t pluginId, QList<Scripts::ParameterRow>& out) const override;
    bool parameterValue(uint32_t pluginId, uint32_t paramId, double* value) const override;
    double tempoAt(double seconds) const override;
    double beatsAt(double seconds) const override;
    double secondsAtBeats(double beats) const override;
    void meter(double seconds, int* numerator, int* denominator) const override;
    // Bar positions are fractional, and secondsAtBar() takes the same form back.
    double barAt(double seconds) const override;
    double secondsAtBar(double bar) const override;
    Scripts::KeyRow key() const override;
    QList<Scripts::MarkerRow> markers() const override;
    bool loop(double* start, double* end) const override;
    Scripts::SelectionRow selection() const override;
    bool controllers(const QString& patternId, QList<Scripts::ControllerRow>& out) const override;

private:
    // Becomes null by itself when the window is destroyed, so the longer-lived bridge is never
    // left with a dangling pointer.
    QPointer<MainWindow> w;
};
