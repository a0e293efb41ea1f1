// Completing a device row from its profile and what was saved about it: the
// controller maps ("hardware/map/"), the user's own controls
// ("hardware/custom/") and the messages seen from it ("hardware/seen/").

#include "ui/settings/HardwareNames.h"

#include "app/core/SettingsStore.h"

namespace hwpage {

namespace {

// Fills in a device row in place, working from its kind, its name and the native settings.
// Applying first merges the stored bindings and custom controls into the row, then branches on the
// kind: speakers and microphones take catalogue data and stop there, while the other kinds go on
// to load their seen messages. Saving writes the bindings and custom controls back in the text
// form that loading parses. Forgetting deletes the stored entries before applying again, so the
// order matters.
const QChar kDot(0x00B7);

// All three keys depend on the device name alone, so rows whose names give the same key part share
// their stored data.
QString mapKey(const QString& name) { return QStringLiteral("hardware/map/") + settingsKeyPart(name); }
QString customKey(const QString& name) { return QStringLiteral("hardware/custom/") + settingsKeyPart(name); }
QString seenKey(const QString& name) { return QStringLiteral("hardware/seen/") + settingsKeyPart(name); }

// A control "Fader 1" with kind 1, number 7 and channel 0 becomes "Fader 1", a tab, then "1,7,0".
// The name is joined outside the arg calls, so a "%1" inside it is not replaced.
QString bindingItem(const QString& name, const ControlBinding& b)
{
    return name + QLatin1Char('\t') + QStringLiteral("%1,%2,%3").arg(b.kind).arg(b.number).arg(b.channel);
}

/** "name<TAB>kind,number,channel"; false for an item without a tab or with the
    tab first. Not three parts: -1, -1, -1; a part that is no number reads 0. */
bool parseBindingItem(const QString& item, QString* name, ControlBinding* binding)
{
    const int tab = item.indexOf(QLatin1Char('\t'));
    if (tab <= 0)
        return false;
    *name = item.left(tab);
    *binding = ControlBinding {};
    const QStringList parts = item.mid(tab + 1).split(QLatin1Char(','));
    if (parts.size() == 3)
        *binding = ControlBinding {parts[0].toInt(), parts[1].toInt(), parts[2].toInt()};
    return true;
}

// The search is case-sensitive, so both the text and the words must be lower case already.
bool containsAny(const QString& lower, std::initializer_list<const char*> words)
{
    for (const char* w : words)
        if (lower.contains(QLatin1String(w)))
            return true;
    return false;
}

void applyProfile(Device& device, const ControllerProfile& p)
{
    device.modelKey = QString::fromLatin1(p.id);
    // The key count comes first because the product name, lowest note, faders and description
    // below derive from it.
    device.keys = profileKeyCount(&p, device.name);
    device.productName = QString::fromLatin1(p.productName);
    if (!p.padController && p.fixedKeys <= 0)
        device.productName += QLatin1Char(' ') + QString::number(device.keys);
    // 25 keys start at note 48, 37 to 87 keys at 36, and 88 or more at 21.
    device.lowestNote = device.keys < 37 ? 48 : device.keys < 88 ? 36 : 21;
    device.pads = p.pads;
    device.padColumns = p.padColumns;
    device.knobs = p.knobs;
    device.wheels = p.wheels;
    device.clipGrid = p.clipGrid != 0;
    device.buttonRows = p.buttonRows;
    device.transport = p.transport != 0;
    // With a threshold of 49, a 25-key model gets no faders and a 49-key model gets the profile's
    // number. A threshold of 0 turns the check off.
    device.faders = p.fadersFromKeys > 0 && device.keys < p.fadersFromKeys ? 0 : p.faders;
    device.description = device.productName + QLatin1Char(' ') + kDot + QLatin1Char(' ')
        + (device.kind == Keyboard ? QStringLiteral("%1 keys").arg(device.keys) : QStringLiteral("Pad controller"));
}

// Fallback for a keyboard without a profile. A name holding "oxygen" and "61" gives 61 keys from
// note 36, 8 knobs and no pads.
void sizeFromName(Device& device)
{
    const QString lower = device.name.toLower();
    device.keys = 25;
    // The first size found anywhere in the name wins, so larger sizes take precedence; a name with
    // none keeps 25.
    for (int size : {88, 61, 49, 37, 32, 25})
        if (lower.contains(QString::number(size))) {
            device.keys = size;
            break;
        }
    device.lowestNote = device.keys == 88 ? 21 : device.keys == 61 ? 36 : 48;
    device.pads = containsAny(lower, {"mpk", "launchkey", "minilab", "pad"}) ? 8 : 0;
    device.knobs = containsAny(lower, {"mpk", "launchkey", "minilab", "oxygen"}) ? 8 : 0;
}

} // namespace

// An empty list removes its key instead of storing an empty value. The revision counter goes up on
// each call, even when entries were only removed.
void saveDeviceBindings(const Device& device)
{
    QStringList map;
    for (auto it = device.bindings.cbegin(); it != device.bindings.cend(); ++it)
        map << bindingItem(it.key(), it.value());
    QStringList custom;
    for (const CustomControl& control : device.customControls)
        custom << bindingItem(control.name, control.binding);
    const auto store = app::openNativeSettings();
    if (map.isEmpty())
        store->remove(mapKey(device.name));
    else
        store->setValue(mapKey(device.name), map);
    if (custom.isEmpty())
        store->remove(customKey(device.name));
    else
        store->setValue(customKey(device.name), custom);
    ++controllerMapRevision;
}

// Reads from the given settings, or opens its own when passed null. Bindings go in by name, but
// custom controls are appended without a duplicate check, so a second run on the same row adds
// them again.
void applyDeviceProfile(Device& device, const QSettings* given)
{
    if (device.kind == FaderController) {
        const QString lower = device.name.toLower();
        if (lower.contains(QLatin1String("fp2"))
            || (lower.contains(QLatin1String("faderport")) && !containsAny(lower, {"8", "16", "classic"})))
            device.modelKey = QStringLiteral("faderport2018");
    }

    // Owns the settings opened here and must outlive the plain pointer below, which is used to the
    // end of the function.
    std::unique_ptr<QSettings> opened;
    if (!given)
        opened = app::openNativeSettings();
    const QSettings* store = given ? given : opened.get();
    QString name;
    ControlBinding binding;
    for (const QString& item : store->value(mapKey(device.name)).toStringList())
        if (parseBindingItem(item, &name, &binding))
            device.bindings.insert(name, binding);
    for (const QString& item : store->value(customKey(device.name)).toStringList())
        if (parseBindingItem(item, &name, &binding))
            device.customControls.append({name, binding});

    switch (device.kind) {
    case Speakers:
        if (const SpeakerModel* s = findSpeaker(device.modelKey)) {
            device.wooferInches = s->wooferInches;
            device.lowestHz = s->lowestHz;
            // Precision -1 prints the shortest exact form: 6.5 gives "6.5" and 5.0 gives "5".
            device.description = QStringLiteral("Studio speakers ") + kDot
                + QStringLiteral(" %1 inch").arg(QString::number(s->wooferInches, 'g', -1));
        } else {
            device.description = QStringLiteral("Studio speakers");
        }
        return;
    case Microphone: {
        if (const MicModel* m = findMic(device.modelKey)) {
            device.micType = m->type;
            device.usbMic = m->usb;
            device.quietMic = m->quiet;
        }
        // A type outside 0 to 2 gives an empty string, and the description then ends without a dot
        // and type.
        const QString type = device.micType == 1 ? QStringLiteral("Condenser")
            : device.micType == 2              ? QStringLiteral("Ribbon")
            : device.micType == 0              ? QStringLiteral("Dynamic")
                                               : QString();
        device.description = device.usbMic ? QStringLiteral("USB microphone") : QStringLiteral("Microphone");
        if (!type.isEmpty())
            device.description += QLatin1Char(' ') + kDot + QLatin1Char(' ') + type;
        return;
    }
    case Keyboard:
    case PadController:
        // A pad controller without a profile keeps the fields it came with; only keyboards are
        // sized from their name.
        if (const ControllerProfile* p = findControllerProfile(device.name))
            applyProfile(device, *p);
        else if (device.kind == Keyboard)
            sizeFromName(device);
        break;
    case FaderController:
        device.buttonNotes = {74, 75, 46, 47, 91, 92, 93, 94, 95};
        break;
    default:
        break;
    }

    for (const QString& item : store->value(seenKey(device.name)).toStringList()) {
        bool ok = false;
        // Codes are stored as hexadecimal text, so "90" reads as 144. Items that do not parse and
        // repeated codes are skipped.
        const int code = item.toInt(&ok, 16);
        if (ok && !device.seenMessages.contains(code))
            device.seenMessages.append(code);
    }
}

// The stored entries must go before the profile is applied again, since that call reads the same
// three keys and would bring the old data back.
void forgetDevice(Device& device)
{
    const auto store = app::openNativeSettings();
    store->remove(seenKey(device.name));
    store->remove(mapKey(device.name));
    store->remove(customKey(device.name));
    device.resetLearnedPart();
    applyDeviceProfile(device);
}

} // namespace hwpage
