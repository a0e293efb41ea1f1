// Samples and instrument files dropped on a track play through the stock
// Sampler; the clip editor's quick chop opens one without a track.
#include "ui/mainwindow/MainWindow.h"

#include "engine/instances/PluginInstances.h"
#include "model/InstrumentFile.h"
#include "model/media/AudioFiles.h"
#include "plugins/mvphost/InHousePluginHost.h"
#include "plugins/router/ProjectLoads.h"
#include "ui/audiotools/PluginStateBytes.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/mainwindow/plugins/SamplerFromFile.h"
#include "ui/shared/ImportChecks.h"
#include "ui/mixer/MixerView.h"

#include <QDir>
#include <QFileInfo>
#include <QUndoStack>
#include <QVariantList>

namespace {

const char kSamplerUid[] = "morvellan.sampler";

} // namespace

// What the track holds decides the outcome: a stock Sampler is refilled as an undo step, another
// instrument is left alone with a message, and an empty track gets a new Sampler.
void MainWindow::createSamplerFromFile(int track, const QString& path)
{
    if (track < 0 || path.isEmpty())
        return;
    auto tell = [this](const QString& message) {
        statusText = message;
        showToast(message, 4500);
    };

    // The file is read and checked in full before the track is touched, so a file that can't be
    // used changes nothing.
    SamplerFill fill;
    const QString clean = QDir::cleanPath(path);
    fill.path = clean.toUtf8();
    QString name;
    if (path.endsWith(QStringLiteral(".mvinst"), Qt::CaseInsensitive)) {
        QString error;
        if (!readInstrumentFile(clean, fill.instrument, &name, &error)) {
            tell(error);
            return;
        }
        fill.instrumentFile = true;
    } else if (!media::isAudioFile(clean)) {
        tell(audioimport::unsupportedReason(clean));
        return;
    }
    if (!canTakeInstrument(track)) {
        tell(QStringLiteral("That row cannot hold an instrument"));
        return;
    }
    // A name read from the instrument file wins; the file's own name is used for plain audio or
    // when that name is empty.
    if (name.isEmpty())
        name = QFileInfo(clean).completeBaseName();

    const auto readState = [this](std::int32_t id) {
        return samplerStateReader ? samplerStateReader(id) : pluginStateBytes(id);
    };
    // Also handed to the undo command, so it captures only the window and takes the id and bytes
    // as arguments. A reference to a local here would dangle once this function returns.
    const auto writeState = [this](std::int32_t id, const QByteArray& bytes) {
        return samplerStateWriter ? samplerStateWriter(id, bytes)
                                  : engine::applyPluginState(id, reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                             std::int32_t(bytes.size()));
    };

    // Without a mixer, current is 0 and the track is treated as having no instrument.
    MixerView* mixer = mixerViewWidget.data();
    const std::int32_t current = mixer ? mixer->instrumentPluginOf(track) : 0;
    if (current > 0 && isStockSampler(current)) {
        const QByteArray before = readState(current);
        SamplerState state;
        bool damaged = false;
        // An empty state is not a damaged one: the Sampler starts from defaults without the extra
        // sentence in the message.
        if (!before.isEmpty())
            damaged = !decodeSamplerState(before, state);
        if (damaged)
            state = SamplerState(); // a damaged state is not carried on half read
        // Goes over the decoded state and not a fresh one, so settings that the fill does not set
        // are kept.
        fill.applyTo(state);
        const QByteArray after = encodeSamplerState(state);
        writeState(current, after);
        // QUndoStack::push calls the command's redo at once, when the write above has already put
        // the same bytes in. The bytes read before the change are what undo needs, so they had to
        // be fetched first.
        undoStack->push(new SamplerLoadCommand(current, name, before, after, writeState));
        markProjectModified();
        showDockedPluginEditor(current);
        // Tracks count from 0 in the code and from 1 in messages: track 0 is shown as Track 1.
        QString message = QStringLiteral("%1 loaded into Track %2's Sampler").arg(name).arg(track + 1);
        if (damaged)
            message += QStringLiteral(" (its earlier settings could not be read, so it starts from its defaults)");
        tell(message);
        return;
    }
    if (current > 0) {
        tell(QStringLiteral("Track %1 already has an instrument - drop the sample on an empty track, or on the lane "
                            "to place it as audio")
                 .arg(track + 1));
        return;
    }

    const std::int32_t id = samplerCreator ? samplerCreator(track, clean) : engine::createInHousePlugin(kSamplerUid, track);
    if (id <= 0) {
        reportSamplerLoadFailure();
        return;
    }
    SamplerState state;
    fill.applyTo(state);
    writeState(id, encodeSamplerState(state));
    const QString title = QStringLiteral("Sampler");
    // The strip carries the name of the sound, while the signal below announces the instance as
    // "Sampler".
    if (mixer)
        mixer->setStripInstrument(track, id, name, clean, false);
    if (PluginController* controller = pluginController()) {
        emit controller->instrumentInstantiated(id, title);
        notePluginAdded(id);
        controller->refreshActivePluginsAccordion();
    }
    markProjectModified();
    showDockedPluginEditor(id);
}

// Returns the new instance's id, or 0 when nothing was opened. On success the instance stays
// loaded, and the caller has the id to remove it by.
std::int32_t MainWindow::openQuickChopSampler(const QString& path, QWidget* parent, double startSeconds,
                                              double endSeconds, QPointer<QWidget>* editorOut)
{
    // Cleared before the first check, so the caller finds a null pointer after every failure.
    if (editorOut)
        editorOut->clear();
    if (!parent || path.isEmpty())
        return 0;
    if (!media::isAudioFile(path)) {
        statusText = audioimport::unsupportedReason(path);
        showToast(statusText, 4500);
        return 0;
    }
    const std::int32_t id = samplerCreator ? samplerCreator(-1, path) : engine::createInHousePlugin(kSamplerUid, -1);
    if (id <= 0) {
        reportSamplerLoadFailure();
        return 0;
    }
    // Entered before the editor is made, so the id has to be taken out again if that fails.
    hiddenPluginIds.insert(id);

    SamplerState state;
    SamplerZone zone;
    zone.path = QDir::cleanPath(path).toUtf8();
    state.zones = { zone };
    state.mode = 2;
    // The state is written before the editor is created, so the sample is already in the instance
    // when the editor opens on it.
    const QByteArray bytes = encodeSamplerState(state);
    if (samplerStateWriter)
        samplerStateWriter(id, bytes);
    else
        engine::applyPluginState(id, reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::int32_t(bytes.size()));

    // Both properties are set on the parent before the editor is created, so they can be read
    // while it is being built.
    parent->setProperty("mvpEditorPresentation", QStringLiteral("quickChop"));
    parent->setProperty("mvpChopRegionSeconds", QVariantList{ startSeconds, endSeconds });
    QWidget* editor = samplerEditorCreator ? samplerEditorCreator(id, parent)
                                           : morvellan::plugins::InHousePluginHost::instance().createEditor(id, parent);
    // Undoes the earlier steps: without an editor, the instance would stay in the engine with no
    // track or window to reach it by.
    if (!editor) {
        hiddenPluginIds.remove(id);
        engine::removePlugin(id);
        statusText = QStringLiteral("The Sampler's editor could not be opened");
        showToast(statusText, 4500);
        return 0;
    }
    if (editorOut)
        *editorOut = editor;
    return id;
}
