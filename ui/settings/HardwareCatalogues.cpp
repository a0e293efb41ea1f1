/*
 * Keeps fixed tables of controllers, speakers and microphones and looks rows up in them. Two kinds
 * of search are used: device names are lowered and searched for the words stored in a row, while
 * speaker and microphone keys must be equal to the stored key. Searches run from the top and stop
 * at the first hit, so row order is part of the matching rules. Results are pointers into constant
 * tables, which callers must not free and which stay valid while the program runs; null means
 * nothing matched.
 */
#include "ui/settings/HardwareCatalogues.h"

#include <QByteArray>

#include <cstring>

namespace hwpage {

namespace {

// Order matters here: a row whose word is a longer form of another row's word must come first. The
// "mini plus" row stands above the plain "mini" one, because a name containing the longer form
// contains the shorter one too and would stop there. Words must be written in lower case, since
// the name is lowered before the comparison and the words are not. Unused word slots are nullptr.
// Several rows may share a key, which lets one model be recognised by different, unrelated names.
constexpr ControllerProfile kControllers[] = {
    {"mpkminiplus", "Akai MPK mini Plus", {"mpk mini plus", nullptr}, {nullptr, nullptr}, 0, 37, 37, 8, 4, 8, 0, 0, 1, 0, 0, 1},
    {"mpkmini", "Akai MPK mini", {"mpk mini", nullptr}, {nullptr, nullptr}, 0, 25, 25, 8, 4, 8, 0, 0, 3, 0, 0, 0},
    {"mpk225", "Akai MPK225", {"mpk225", nullptr}, {nullptr, nullptr}, 0, 25, 25, 8, 4, 4, 0, 0, 1, 0, 0, 1},
    {"mpk249", "Akai MPK249", {"mpk249", nullptr}, {nullptr, nullptr}, 0, 49, 49, 16, 4, 8, 8, 0, 1, 0, 0, 1},
    {"mpk261", "Akai MPK261", {"mpk261", nullptr}, {nullptr, nullptr}, 0, 61, 61, 16, 4, 8, 8, 0, 1, 0, 0, 1},
    {"apckey25", "Akai APC Key 25", {"apc key", nullptr}, {nullptr, nullptr}, 0, 25, 25, 40, 8, 8, 0, 0, 0, 1, 0, 0},
    {"apcmini", "Akai APC mini", {"apc mini", nullptr}, {nullptr, nullptr}, 1, 0, 0, 64, 8, 0, 9, 0, 0, 1, 0, 0},
    {"apc40", "Akai APC40", {"apc40", nullptr}, {nullptr, nullptr}, 1, 0, 0, 40, 8, 16, 9, 0, 0, 1, 0, 1},
    {"mpd218", "Akai MPD218", {"mpd218", nullptr}, {nullptr, nullptr}, 1, 0, 0, 16, 4, 6, 0, 0, 1, 0, 0, 0},
    {"mpd226", "Akai MPD226", {"mpd226", nullptr}, {nullptr, nullptr}, 1, 0, 0, 16, 4, 4, 4, 0, 0, 0, 0, 1},
    {"mpd232", "Akai MPD232", {"mpd232", nullptr}, {nullptr, nullptr}, 1, 0, 0, 16, 4, 8, 8, 0, 0, 0, 0, 1},
    {"launchkeymini", "Novation Launchkey Mini", {"launchkey mini", nullptr}, {nullptr, nullptr}, 0, 25, 25, 16, 8, 8, 0, 0, 2, 0, 0, 0},
    {"launchkey", "Novation Launchkey", {"launchkey", nullptr}, {nullptr, nullptr}, 0, 0, 49, 16, 8, 8, 9, 49, 1, 0, 0, 1},
    {"launchpad", "Novation Launchpad", {"launchpad", nullptr}, {nullptr, nullptr}, 1, 0, 0, 64, 8, 0, 0, 0, 0, 1, 0, 0},
    {"launchpad", "Novation Launchpad", {"lpminimk", nullptr}, {nullptr, nullptr}, 1, 0, 0, 64, 8, 0, 0, 0, 0, 1, 0, 0},
    {"launchpad", "Novation Launchpad", {"lpx midi", nullptr}, {nullptr, nullptr}, 1, 0, 0, 64, 8, 0, 0, 0, 0, 1, 0, 0},
    {"launchpad", "Novation Launchpad", {"lppromk", nullptr}, {nullptr, nullptr}, 1, 0, 0, 64, 8, 0, 0, 0, 0, 1, 0, 0},
    {"minilab3", "Arturia MiniLab 3", {"minilab", nullptr}, {"mkii", "mk2"}, 0, 25, 25, 8, 8, 8, 4, 0, 2, 0, 0, 0},
    {"minilabmk2", "Arturia MiniLab mkII", {"minilab", nullptr}, {nullptr, nullptr}, 0, 25, 25, 8, 8, 16, 0, 0, 2, 0, 0, 0},
    {"keylabessential", "Arturia KeyLab Essential", {"keylab essential", nullptr}, {nullptr, nullptr}, 0, 0, 49, 8, 8, 9, 9, 0, 1, 0, 0, 1},
    {"keylab", "Arturia KeyLab", {"keylab", nullptr}, {nullptr, nullptr}, 0, 0, 49, 16, 8, 9, 9, 0, 1, 0, 0, 1},
    {"kkm32", "Komplete Kontrol M32", {"komplete", "m32"}, {nullptr, nullptr}, 0, 32, 32, 0, 4, 8, 0, 0, 2, 0, 0, 1},
    {"kka", "Komplete Kontrol A-Series", {"komplete", "kontrol a"}, {nullptr, nullptr}, 0, 0, 49, 0, 4, 8, 0, 0, 1, 0, 0, 1},
    {"kks", "Komplete Kontrol S-Series", {"komplete", "kontrol s"}, {nullptr, nullptr}, 0, 0, 61, 0, 4, 8, 0, 0, 2, 0, 0, 1},
    {"maschinemikro", "Maschine Mikro", {"maschine mikro", nullptr}, {nullptr, nullptr}, 1, 0, 0, 16, 4, 1, 0, 0, 0, 0, 0, 1},
    {"oxygenpro", "M-Audio Oxygen Pro", {"oxygen pro", nullptr}, {nullptr, nullptr}, 0, 0, 49, 16, 8, 8, 9, 49, 1, 0, 0, 1},
    {"oxygen", "M-Audio Oxygen", {"oxygen", nullptr}, {nullptr, nullptr}, 0, 0, 49, 8, 4, 8, 9, 49, 1, 0, 0, 1},
    {"keystationmini", "M-Audio Keystation Mini 32", {"keystation mini", nullptr}, {nullptr, nullptr}, 0, 32, 32, 0, 4, 1, 0, 0, 4, 0, 0, 0},
    {"keystation", "M-Audio Keystation", {"keystation", nullptr}, {nullptr, nullptr}, 0, 0, 49, 0, 4, 0, 1, 0, 1, 0, 0, 1},
    {"nanokey", "Korg nanoKEY", {"nanokey", nullptr}, {nullptr, nullptr}, 0, 25, 25, 0, 4, 0, 0, 0, 4, 0, 0, 0},
    {"microkey", "Korg microKEY", {"microkey", nullptr}, {nullptr, nullptr}, 0, 0, 25, 0, 4, 0, 0, 0, 3, 0, 0, 0},
    {"nanopad", "Korg nanoPAD", {"nanopad", nullptr}, {nullptr, nullptr}, 1, 0, 0, 16, 8, 0, 0, 0, 1, 0, 0, 0},
    {"nanokontrol", "Korg nanoKONTROL", {"nanokontrol", nullptr}, {nullptr, nullptr}, 1, 0, 0, 0, 8, 8, 8, 0, 0, 0, 3, 1},
    {"xtouchmini", "Behringer X-Touch Mini", {"x-touch mini", nullptr}, {nullptr, nullptr}, 1, 0, 0, 16, 8, 8, 1, 0, 1, 0, 0, 0},
    {"xtouchmini2", "Behringer X-Touch Mini", {"xtouch mini", nullptr}, {nullptr, nullptr}, 1, 0, 0, 16, 8, 8, 1, 0, 1, 0, 0, 0},
};

// The first string of each row is the key findSpeaker compares. Keys must stay unique, since a
// second row with the same key could never be found, and renaming one makes lookups with the old
// key return null.
constexpr SpeakerModel kSpeakers[] = {
    {"yamaha-hs5", "Yamaha", "HS5", 5, 54},
    {"yamaha-hs7", "Yamaha", "HS7", 6.5, 43},
    {"yamaha-hs8", "Yamaha", "HS8", 8, 38},
    {"krk-rokit5", "KRK", "Rokit 5", 5, 43},
    {"krk-rokit7", "KRK", "Rokit 7", 7, 42},
    {"krk-rokit8", "KRK", "Rokit 8", 8, 36},
    {"jbl-305p", "JBL", "305P MkII", 5, 49},
    {"jbl-306p", "JBL", "306P MkII", 6.5, 47},
    {"jbl-308p", "JBL", "308P MkII", 8, 37},
    {"presonus-eris35", "PreSonus", "Eris 3.5", 3.5, 80},
    {"presonus-eris45", "PreSonus", "Eris 4.5", 4.5, 70},
    {"presonus-eris5", "PreSonus", "Eris E5", 5.25, 53},
    {"adam-t5v", "ADAM Audio", "T5V", 5, 45},
    {"adam-t7v", "ADAM Audio", "T7V", 7, 39},
    {"neumann-kh120", "Neumann", "KH 120", 5.25, 52},
    {"ik-iloud-micro", "IK Multimedia", "iLoud Micro Monitor", 3, 55},
    {"mackie-cr3x", "Mackie", "CR3-X", 3, 80},
};

// Only rows with words in the last pair can be recognised from a device label; the others are
// reached by key or by listing the table. Words must be lower case and specific enough not to
// occur in another model's label. A second word covers another spelling, such as the same name
// with and without a space before "usb".
constexpr MicModel kMics[] = {
    {"shure-sm58", "Shure", "SM58", 0, false, false, {nullptr, nullptr}},
    {"shure-sm57", "Shure", "SM57", 0, false, false, {nullptr, nullptr}},
    {"shure-sm7b", "Shure", "SM7B", 0, true, false, {nullptr, nullptr}},
    {"ev-re20", "Electro-Voice", "RE20", 0, true, false, {nullptr, nullptr}},
    {"sennheiser-md421", "Sennheiser", "MD 421", 0, false, false, {nullptr, nullptr}},
    {"sennheiser-e835", "Sennheiser", "e835", 0, false, false, {nullptr, nullptr}},
    {"rode-podmic", "Rode", "PodMic", 0, true, false, {nullptr, nullptr}},
    {"rode-nt1", "Rode", "NT1", 1, false, false, {nullptr, nullptr}},
    {"rode-nt1a", "Rode", "NT1-A", 1, false, false, {nullptr, nullptr}},
    {"at-at2020", "Audio-Technica", "AT2020", 1, false, false, {nullptr, nullptr}},
    {"at-at2035", "Audio-Technica", "AT2035", 1, false, false, {nullptr, nullptr}},
    {"at-at4040", "Audio-Technica", "AT4040", 1, false, false, {nullptr, nullptr}},
    {"akg-c214", "AKG", "C214", 1, false, false, {nullptr, nullptr}},
    {"neumann-tlm102", "Neumann", "TLM 102", 1, false, false, {nullptr, nullptr}},
    {"neumann-tlm103", "Neumann", "TLM 103", 1, false, false, {nullptr, nullptr}},
    {"neumann-u87", "Neumann", "U 87 Ai", 1, false, false, {nullptr, nullptr}},
    {"royer-r121", "Royer", "R-121", 2, true, false, {nullptr, nullptr}},
    {"blue-yeti", "Blue", "Yeti", 1, false, true, {"yeti", nullptr}},
    {"rode-ntusb", "Rode", "NT-USB", 1, false, true, {"nt-usb", nullptr}},
    {"rode-podmicusb", "Rode", "PodMic USB", 0, false, true, {"podmic usb", nullptr}},
    {"shure-mv7", "Shure", "MV7", 0, false, true, {"mv7", nullptr}},
    {"at-at2020usb", "Audio-Technica", "AT2020USB", 1, false, true, {"at2020usb", "at2020 usb"}},
    {"hyperx-quadcast", "HyperX", "QuadCast", 1, false, true, {"quadcast", nullptr}},
    {"elgato-wave", "Elgato", "Wave", 1, false, true, {"elgato wave", "wave:3"}},
    {"razer-seiren", "Razer", "Seiren", 1, false, true, {"seiren", nullptr}},
    {"samson-q2u", "Samson", "Q2U", 0, false, true, {"q2u", nullptr}},
};

/** UTF-8 with ASCII letters lowered byte by byte. */
QByteArray asciiLower(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    // Works on single bytes, independent of locale. This cannot damage other characters, because
    // every byte of a multi-byte UTF-8 sequence lies above the ASCII range and fails the test. For
    // example, 'C' becomes 'C' - 'A' + 'a', which is 'c'.
    for (char& c : bytes)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return bytes;
}

// Plain substring search, so a word also matches inside a longer one. The text must already be
// lowered, and word must not be null, which is why callers test each slot first. An empty text
// contains none of the stored words.
bool holds(const QByteArray& lower, const char* word)
{
    return std::strstr(lower.constData(), word) != nullptr;
}

} // namespace

// These three return views of the tables without copying, in table order. The tables have static
// storage, so a span or a pointer taken from it does not expire.
std::span<const ControllerProfile> controllerProfiles() { return kControllers; }
std::span<const SpeakerModel> speakerModels() { return kSpeakers; }
std::span<const MicModel> micModels() { return kMics; }

// Picks the first row whose required words all occur in the name and whose excluded words do not.
// Every row has at least one required word, so an empty name matches nothing and gives null.
const ControllerProfile* findControllerProfile(const QString& name)
{
    const QByteArray lower = asciiLower(name);
    for (const ControllerProfile& p : kControllers) {
        bool match = true;
        // Both required words have to be present, in any order and at any position. This separates
        // model families that share their first word and differ only in the second. A null slot
        // sets no condition.
        for (const char* word : p.required)
            if (word && !holds(lower, word))
                match = false;
        // A single excluded word is enough to rule the row out. Two neighbouring rows require the
        // same word, and the first excludes "mkii" and "mk2"; a name containing "mkii" therefore
        // fails the first row and is caught by the next.
        for (const char* word : p.excluded)
            if (word && holds(lower, word))
                match = false;
        if (match)
            return &p;
    }
    return nullptr;
}

// Compares the whole key with case respected, so a key in capitals or with a stray space gives
// null. Callers have to handle that result before using the row.
const SpeakerModel* findSpeaker(const QString& key)
{
    for (const SpeakerModel& s : kSpeakers)
        if (key == QLatin1String(s.key))
            return &s;
    return nullptr;
}

// Works like findSpeaker and searches all microphones, whether or not they are marked as USB.
const MicModel* findMic(const QString& key)
{
    for (const MicModel& m : kMics)
        if (key == QLatin1String(m.key))
            return &m;
    return nullptr;
}

// Guesses the model from a device label, using the same lowering as the controller search but a
// looser rule: one matching word is enough, and there are no excluded words.
const MicModel* findUsbMic(const QString& label)
{
    const QByteArray lower = asciiLower(label);
    for (const MicModel& m : kMics) {
        // Rows not marked as USB are passed over before their words are looked at, so adding words
        // to such a row would have no effect here.
        if (!m.usb)
            continue;
        // Either spelling settles the match. A label containing "USB" after a space is lowered
        // first, misses the word written without the space, and is then found by the second word
        // of the same row.
        for (const char* word : m.words)
            if (word && holds(lower, word))
                return &m;
    }
    return nullptr;
}

} // namespace hwpage
