/*
 * Keeps the user's sounds as JSON files, merges them with the factory rows into one list, and
 * works out which listed sound the plug-in is playing. A snapshot of the plug-in's parameters is
 * the starting point both for writing a file and for matching. The list in memory mirrors the
 * folder: saving and deleting change the disk first and then rescan, so indices and references
 * into mySounds do not outlive either call. A factory match takes precedence over a user match.
 * Favourites are stored by key in QSettings, apart from the sound files.
 */
#include "mvp/poly/PresetStore.h"

#include "mvp/poly/FactorySounds.h"
#include "mvp/poly/PolyPlugin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

#include <cmath>

namespace mpoly::PresetStore {

namespace {
constexpr const char* kFavouritesKey = "MorvPoly/favourites";
}

QString soundsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Morvellan/MorvPoly Presets";
}

// Each control character and each of the nine characters in kBad becomes a dash, then outer
// whitespace and trailing dots go: "Pad: 1/2..." turns into "Pad- 1-2". A name of nothing but dots
// comes back empty, which saveSound turns down.
QString sanitizeName(const QString& name)
{
    static const QString kBad = QStringLiteral("<>:\"/\\|?*");
    QString out;
    out.reserve(name.size());
    for (QChar c : name)
        out.append(c.unicode() < 32 || kBad.contains(c) ? QChar('-') : c);
    out = out.trimmed();
    while (out.endsWith('.'))
        out.chop(1);
    return out;
}

SoundValues currentValues(PolyPlugin& plugin)
{
    SoundValues v {};
    for (int i = 0; i < kParamCount; ++i)
        v[std::size_t(i)] = plugin.getParameter(i);
    return v;
}

bool saveSound(SoundLibrary& library, const QString& name, QString* error)
{
    if (!library.plugin)
        return false;
    // Only the file name uses the cleaned text. The JSON keeps name unchanged, so the list can
    // show characters that the file name had to replace.
    const QString base = sanitizeName(name);
    if (base.isEmpty()) {
        if (error)
            *error = QStringLiteral("Give the sound a name first.");
        return false;
    }
    const QString folder = soundsFolder();
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("Could not make the folder for My sounds.");
        return false;
    }
    const SoundValues values = currentValues(*library.plugin);
    QJsonObject valueObject;
    // Values are keyed by parameter index in decimal, and readSoundFile looks them up the same
    // way, so changing the parameter order would give existing files a different meaning.
    for (int i = 0; i < kParamCount; ++i)
        valueObject.insert(QString::number(i), double(values[std::size_t(i)]));
    QJsonObject root;
    root.insert("format", "MorvPoly preset");
    root.insert("version", 1);
    root.insert("name", name);
    root.insert("values", valueObject);

    // Written aside and renamed over the old file, so a failed write never
    // leaves a truncated sound behind.
    QSaveFile file(folder + "/" + base + ".mpoly");
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("Could not save \"%1\".").arg(name);
        return false;
    }
    // The rescan comes first because matchMySound searches mySounds. It also sets matchedMySound,
    // but from the previous matchedFactory, so both matches are worked out again afterwards.
    reloadUserSounds(library);
    library.matchedFactory = matchFactoryPreset(library);
    library.matchedMySound = library.matchedFactory < 0 ? matchMySound(library) : -1;
    if (library.soundsSaved)
        library.soundsSaved();
    return true;
}

bool readSoundFile(const QString& path, UserSound& out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Broken JSON needs no test of its own: fromJson yields a null document, its object is empty,
    // and the values check rejects the file before out is touched.
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonObject values = root.value("values").toObject();
    if (values.isEmpty())
        return false;
    const QJsonValue name = root.value("name");
    out.name = name.isString() ? name.toString() : QFileInfo(path).completeBaseName();
    out.path = QFileInfo(path).absoluteFilePath();
    const auto& table = parameterTable();
    for (int i = 0; i < kParamCount; ++i) {
        const QJsonValue v = values.value(QString::number(i));
        const auto& row = table[std::size_t(i)];
        // A missing or non-numeric entry takes the parameter's default, and a number outside the
        // row's range moves to the nearer end, so a file with only some of the values still fills
        // the whole array.
        if (v.isDouble()) {
            const double d = v.toDouble();
            out.values[std::size_t(i)] = float(d < row.min ? row.min : (d > row.max ? row.max : d));
        } else {
            out.values[std::size_t(i)] = row.defaultValue;
        }
    }
    return true;
}

void reloadUserSounds(SoundLibrary& library)
{
    library.mySounds.clear();
    QDir dir(soundsFolder());
    // The order follows the file names, not the names shown, and decides which of two equal sounds
    // matchMySound reports.
    const QFileInfoList files = dir.entryInfoList({ QStringLiteral("*.mpoly") }, QDir::Files,
                                                  QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& info : files) {
        UserSound sound;
        if (readSoundFile(info.absoluteFilePath(), sound))
            library.mySounds.push_back(std::move(sound));
    }
    // Reads the stored matchedFactory without recomputing it; while a factory sound is matched, no
    // user sound is reported.
    library.matchedMySound = library.matchedFactory == -1 ? matchMySound(library) : -1;
}

std::vector<SoundEntry> listSounds(const SoundLibrary& library)
{
    std::vector<SoundEntry> list;
    list.reserve(std::size_t(kFactorySoundCount) + library.mySounds.size());
    const auto& rows = factorySounds();
    for (int i = 0; i < kFactorySoundCount; ++i) {
        const QString name = QString::fromUtf8(rows[std::size_t(i)].name);
        list.push_back({ i, -1, name, QString::fromUtf8(rows[std::size_t(i)].kind), "f:" + name });
    }
    for (std::size_t i = 0; i < library.mySounds.size(); ++i) {
        const QString& name = library.mySounds[i].name;
        // The key is built from the name rather than the index, so a favourite still finds its
        // sound after a rescan has shifted the indices.
        list.push_back({ -1, int(i), name, QStringLiteral("My sounds"), "u:" + name });
    }
    return list;
}

void factoryValues(int row, SoundValues& values)
{
    values = factorySoundValues(row);
}

bool entryValues(const SoundLibrary& library, const SoundEntry& entry, SoundValues& values)
{
    if (entry.factoryIndex >= 0) {
        factoryValues(entry.factoryIndex, values);
        return true;
    }
    // The entry may come from an earlier listSounds call, so its index is checked against the
    // present list. On false, values is left unchanged.
    if (entry.userIndex >= 0 && std::size_t(entry.userIndex) < library.mySounds.size()) {
        values = library.mySounds[std::size_t(entry.userIndex)].values;
        return true;
    }
    return false;
}

bool deleteUserSound(SoundLibrary& library, int userIndex)
{
    if (userIndex < 0 || std::size_t(userIndex) >= library.mySounds.size())
        return false;
    // The path has to be read before the rescan, which clears mySounds. The rescan runs even when
    // the removal fails, so the list follows the disk either way.
    const bool removed = QFile::remove(library.mySounds[std::size_t(userIndex)].path);
    reloadUserSounds(library);
    return removed;
}

void loadFavourites(SoundLibrary& library)
{
    library.favourites = QSettings().value(kFavouritesKey).toStringList();
}

void toggleFavourite(SoundLibrary& library, const QString& key)
{
    if (library.favourites.contains(key, Qt::CaseSensitive))
        library.favourites.removeAll(key);
    else
        library.favourites.append(key);
    QSettings().setValue(kFavouritesKey, library.favourites);
}

bool isFavourite(const SoundLibrary& library, const QString& key)
{
    return library.favourites.contains(key, Qt::CaseSensitive);
}

bool soundsMatch(const SoundValues& a, const SoundValues& b)
{
    const auto& table = parameterTable();
    for (int i = 0; i < kParamCount; ++i) {
        if (i == BendRange || i == Tune)
            continue;
        const auto& row = table[std::size_t(i)];
        const float x = a[std::size_t(i)], y = b[std::size_t(i)];
        // Stepped values match when they round to the same step, such as 0.9 and 1.2. Others may
        // differ by a thousandth of the row's range plus a small constant: a range of 0 to 100
        // allows about 0.1. The negated comparison makes a NaN count as different.
        if (row.stepped) {
            if (roundHalfAway(x) != roundHalfAway(y))
                return false;
        } else if (!(std::fabs(x - y) <= (row.max - row.min) * 0.001f + 0.00001f)) {
            return false;
        }
    }
    return true;
}

// The lowest matching row wins. The plug-in is read once before the loop, so the rows are all held
// against the same snapshot.
int matchFactoryPreset(const SoundLibrary& library)
{
    if (!library.plugin)
        return -1;
    const SoundValues now = currentValues(*library.plugin);
    for (int row = 0; row < kFactorySoundCount; ++row)
        if (soundsMatch(factorySoundValues(row), now))
            return row;
    return -1;
}

int matchMySound(const SoundLibrary& library)
{
    if (!library.plugin)
        return -1;
    const SoundValues now = currentValues(*library.plugin);
    for (std::size_t i = 0; i < library.mySounds.size(); ++i)
        if (soundsMatch(library.mySounds[i].values, now))
            return int(i);
    return -1;
}

} // namespace mpoly::PresetStore
