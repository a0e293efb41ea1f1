// libFuzzer target for shortcut preset files: the bytes as a preset applied
// over the defaults; a preset that reads applies no more bindings than it names.
#include "fuzz/FuzzFiles.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/settings/ShortcutPresets.h"

#include <QApplication>
#include <QSettings>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The dialog itself is not part of this target (the reader only borrows its
// translation context, which is its base class's here); its virtual members
// are defined so that its type is known, and are never called.
const QMetaObject SettingsDialog::staticMetaObject = QDialog::staticMetaObject;
const QMetaObject* SettingsDialog::metaObject() const { std::abort(); }
void* SettingsDialog::qt_metacast(const char*) { std::abort(); }
int SettingsDialog::qt_metacall(QMetaObject::Call, int, void**) { std::abort(); }
SettingsDialog::~SettingsDialog() { std::abort(); }
void SettingsDialog::reject() { std::abort(); }
bool SettingsDialog::eventFilter(QObject*, QEvent*) { std::abort(); }
void SettingsDialog::resizeEvent(QResizeEvent*) { std::abort(); }
void SettingsDialog::shortcutsChanged() { std::abort(); }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, fuzzfiles::scratch());
        return true;
    }();
    (void)ready;
    fuzzfiles::application<QApplication>("shortcut_presets_fuzz");
    const QByteArray bytes = fuzzfiles::bytesOf(data, size);
    const QString path = fuzzfiles::write(fuzzfiles::scratch() + QStringLiteral("/keys.json"), bytes);
    QString error;
    int count = -1;
    const bool ok = readShortcutPreset(path, &error, &count);
    if (ok && (count < 0 || count > bytes.count(':')))
        std::abort();
    if (!ok && error.isEmpty())
        std::abort();
    QSettings().clear();
    return 0;
}
