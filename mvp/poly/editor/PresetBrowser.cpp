/*
 * Lists, filters, previews and saves sounds in a drawer laid out 420 pixels wide at the side or
 * 1600 in full mode. The library belongs to the editor; entries_ is a filtered copy that
 * rebuildList refreshes when the search text, category, favourites or saved sounds change. Rows
 * are indexes into that copy, so one kept from before a rebuild may point at another sound.
 * Choosing a sound goes through the editor, and painting asks the editor which sound is playing.
 * layoutPanel sets the rectangles that hit testing and painting share, so it has to run before
 * both.
 */
#include "mvp/poly/editor/PresetBrowser.h"

#include "mvp/kit/EditorKit.h"
#include "mvp/poly/FactorySounds.h"
#include "mvp/poly/PolyPlugin.h"
#include "mvp/poly/editor/Bars.h"
#include "mvp/poly/editor/EditorClock.h"
#include "mvp/poly/editor/EditorFonts.h"
#include "mvp/poly/editor/PolyEditor.h"
#include "mvp/poly/editor/ValueTexts.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace mpoly {

namespace {

// This also colours the fade at the top of a scrolled list, which must match the background to
// blend in.
const QColor kListBg(0x1d, 0x1e, 0x21);
const QColor kPanel(0x19, 0x1a, 0x1c);
const QColor kHeader(0x23, 0x24, 0x27);
const QColor kLine(0x32, 0x34, 0x38);
const QColor kHover(0x2a, 0x2c, 0x30);
const QColor kSelected(0x37, 0x3a, 0x3f);
const QColor kChipBorder(0x5c, 0x60, 0x66);
const QColor kPrimary(0xe9, 0xea, 0xec);
const QColor kSecondary(0x96, 0x99, 0x9f);
const QColor kDimText(0x66, 0x69, 0x6f);
const QColor kAccent(0xf0, 0xa6, 0xcc);

// Keys and Init get colours of their own here; other kinds take theirs from categoryColour.
QColor kindColour(const QString& kind)
{
    return kind == QLatin1String("Keys") ? QColor(0xea, 0xde, 0xbb)
        : kind == QLatin1String("Init")  ? QColor(0x9e, 0x94, 0xa6)
                                         : categoryColour(kind);
}

// Walks ten points round the centre, starting straight up, with even points at the full radius and
// odd ones at 0.45 of it. A fully transparent fill or outline switches that part off, which is how
// callers choose a solid or a hollow star.
void paintStar(QPainter& p, QPointF c, double radius, const QColor& fill, const QColor& outline)
{
    QPolygonF star;
    for (int i = 0; i < 10; ++i) {
        const double a = i * M_PI / 5 - M_PI / 2;
        const double r = i % 2 == 0 ? radius : 0.45 * radius;
        star << c + QPointF(std::cos(a) * r, std::sin(a) * r);
    }
    p.setPen(outline.alpha() == 0 ? QPen(Qt::NoPen) : QPen(outline, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill.alpha() == 0 ? QBrush(Qt::NoBrush) : QBrush(fill));
    p.drawPolygon(star, Qt::OddEvenFill);
}

// Builds an open curve from the bottom left of the inset box through attack, decay, a held stretch
// and release. Widths follow the square root of each time, so short stages stay visible beside
// long ones: 0.01 gives 0.1 and 1.0 gives 1, a hundredfold time drawn ten times as wide.
QPainterPath envelopePath(const QRectF& box, float attack, float decay, float sustain, float release)
{
    const QRectF r = box.adjusted(10, 12, -10, -10);
    // The 0.002 floor gives a zero time a root of about 0.045, so the stage keeps a little width
    // and the sum below cannot be zero.
    const double a = std::sqrt(std::max(0.002, double(attack))), d = std::sqrt(std::max(0.002, double(decay)));
    const double rel = std::sqrt(std::max(0.002, double(release)));
    // One unit of width, chosen so that the three stages and the held part of 0.55 units together
    // fill the box exactly.
    const double u = r.width() / (a + d + 0.55 + rel);
    const double ys = r.bottom() - r.height() * sustain;
    QPainterPath path(r.bottomLeft());
    path.lineTo(r.left() + u * a, r.top());
    // Sixteen straight pieces approximate an exponential fall. The last has exp(-4), about 1.8
    // percent, of the drop still to go, and the line to xr closes that gap.
    for (int i = 1; i <= 16; ++i)
        path.lineTo(r.left() + u * a + u * d * i / 16, ys + (r.top() - ys) * std::exp(-4.0 * i / 16));
    const double xr = r.left() + u * a + u * d + 0.55 * u;
    path.lineTo(xr, ys);
    // The same curve falls from the sustain height and ends about 1.8 percent of that height above
    // the bottom, so a caller that fills the shape has to add the corner itself.
    for (int i = 1; i <= 16; ++i)
        path.lineTo(xr + u * rel * i / 16, r.bottom() - (r.bottom() - ys) * std::exp(-4.0 * i / 16));
    return path;
}

} // namespace

// Turns a sound into label and text pairs for the description panel, top to bottom. Parts that are
// not heard or not switched on are left out, while Filter, Chorus and Voices appear for every
// sound.
std::vector<std::pair<QString, QString>> describeSound(const SoundValues& v)
{
    std::vector<std::pair<QString, QString>> lines;
    // A level of 2 percent or less counts as silent, so 0.02 hides a part and 0.03 shows it.
    const auto level = [&](int i) { return v[std::size_t(i)] > 0.02f; };
    // Switches are stored as floats, and from 0.5 up they count as on.
    const auto on = [&](int i) { return v[std::size_t(i)] >= 0.5f; };
    const auto text = [&](int i) { return displayValueText(i, v[std::size_t(i)]); };
    const auto feet = [&](int i) { return QString::fromLatin1(choiceNames(i)[std::size_t(steppedValue(v[std::size_t(i)], 0, 3))]); };
    if (level(Osc1Level))
        lines.emplace_back("Osc 1", feet(Osc1Range) + ", " + waveformWords(v, Osc1Saw, Osc1Pulse, Osc1Triangle));
    if (level(Osc2Level)) {
        QString t = feet(Osc2Range) + ", " + waveformWords(v, Osc2Saw, Osc2Pulse, Osc2Triangle);
        // An interval that rounds to zero is not mentioned, so 0.3 adds nothing to the text.
        if (roundHalfAway(v[Osc2Interval]) != 0)
            t += ", " + text(Osc2Interval);
        if (on(Sync))
            t += ", synced";
        lines.emplace_back("Osc 2", t);
    }
    if (level(SubLevel) || level(NoiseLevel)) {
        QStringList parts;
        if (level(SubLevel))
            parts << QStringLiteral("Sub %1%").arg(std::lround(v[SubLevel] * 100));
        if (level(NoiseLevel))
            parts << QStringLiteral("Noise %1%").arg(std::lround(v[NoiseLevel] * 100));
        lines.emplace_back("Also", parts.join(", "));
    }
    // Indexed by the stepped FilterModel value, so the order of the names matters.
    static const char* kModels[3] = { "Glass", "Punch", "Silk" };
    const int model = steppedValue(v[FilterModel], 0, 2);
    QString filter = QString::fromLatin1(kModels[model]);
    // Model 2 is described by its filter mode, the other two by their slope instead.
    if (model == 2)
        filter += " " + text(FilterMode).toLower() + "-pass";
    else
        filter += steppedValue(v[FilterSlope], 0, 1) == 1 ? " 12 dB" : " 24 dB";
    // The first arg call fills %1 and %2 in one pass, which leaves %3 as the lowest marker for the
    // resonance. Resonance is shown as a percentage: 0.25 reads as 25.
    lines.emplace_back("Filter", QStringLiteral("%1, %2, res %3%").arg(filter, text(Cutoff)).arg(std::lround(v[Resonance] * 100)));
    lines.emplace_back("Chorus", on(ChorusI) && on(ChorusII) ? "I + II" : on(ChorusI) ? "I" : on(ChorusII) ? "II" : "Off");
    QString voices = text(VoiceMode);
    // Only voice modes 0 and 1 show a voice count.
    if (steppedValue(v[VoiceMode], 0, 3) <= 1)
        voices += QStringLiteral(", %1 voices").arg(steppedValue(v[Voices], 1, 16));
    if (v[Glide] > 0.001f)
        voices += ", glide " + text(Glide);
    lines.emplace_back("Voices", voices);
    if (on(Arp))
        lines.emplace_back("Arpeggio", QStringLiteral("%1, %2, %3").arg(text(ArpMode), text(ArpRate), text(ArpRange)));
    // The LFO is described only when it reaches at least one target, so the joined list below is
    // never empty.
    if (level(Vibrato) || level(Tremolo) || level(FilterLfo)) {
        QStringList to;
        if (level(Vibrato))
            to << "vibrato";
        if (level(Tremolo))
            to << "tremolo";
        if (level(FilterLfo))
            to << "filter";
        lines.emplace_back("LFO", QStringLiteral("%1 %2 to %3").arg(text(LfoWave), text(LfoRate), to.join(", ")));
    }
    return lines;
}

PresetBrowser::PresetBrowser(PolyEditor* editor)
    : QWidget(editor)
    , editor_(editor)
    , search_(new QLineEdit(this))
    , name_(new QLineEdit(this))
    , scrollTimer_(new QTimer(this))
    , flashTimer_(new QTimer(this))
{
    // Qt does not clear the background of an opaque widget, so paintEvent must cover the whole
    // dirty area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, Qt sends move events only while a button is held, and hovering would not
    // light up rows or categories.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    const QString style = QStringLiteral(
        "QLineEdit{background:#141517;color:#e9eaec;border:1px solid #323438;border-radius:5px;padding:0 10px;"
        "selection-background-color:#5a5e66;selection-color:#ffffff;font-size:13px;}"
        "QLineEdit:focus{border:1px solid #6d7178;}");
    search_->setPlaceholderText(QStringLiteral("Search"));
    search_->setClearButtonEnabled(true);
    name_->setPlaceholderText(QStringLiteral("Name this sound"));
    for (QLineEdit* field : { search_, name_ }) {
        field->setStyleSheet(style);
        field->setFont(uiFont(this, 13, 400));
        // The fields take focus from a click but are not Tab stops.
        field->setFocusPolicy(Qt::ClickFocus);
        field->installEventFilter(new mvpui::SpaceToHostWhenEmpty(field));
    }
    // A new search starts at the top of its results. The scroll is reset before the rebuild, which
    // then clamps it against the new list.
    connect(search_, &QLineEdit::textChanged, this, [this] {
        scroll_ = target_ = 0;
        rebuildList();
        update();
    });
    connect(name_, &QLineEdit::returnPressed, this, [this] { saveFromFields(); });

    save_ = new BarButton(this, QStringLiteral("Save"), [this] { saveFromFields(); }, icons::save);
    close_ = new BarButton(this, QString(), [this] { editor_->closeDrawer(); }, icons::cross);
    close_->setToolTip(QStringLiteral("Close the browser"));
    size_ = new BarButton(this, QString(), [this] { toggleFull(); }, icons::expand);
    size_->setToolTip(QStringLiteral("Full screen"));
    audition_ = new BarButton(this, QStringLiteral("Play a chord as I choose"), [this] { toggleAudition(); });
    audition_->setAccent(kAccent);
    for (BarButton* b : { save_, close_, size_, audition_ })
        b->setColours(kHeader, kHover, kLine, QColor(0x48, 0x4b, 0x50), kSecondary, kPrimary, 5);

    scrollTimer_->setTimerType(Qt::PreciseTimer);
    connect(scrollTimer_, &QTimer::timeout, this, [this] { scrollTick(); });
    // Starting a single-shot timer that is already running restarts it, so a second message gets
    // its full time and is not cut short by the first one's timeout.
    flashTimer_->setSingleShot(true);
    connect(flashTimer_, &QTimer::timeout, this, [this] {
        flash_.clear();
        update();
    });
    // Opening a folder and confirming a deletion are callable members, so either can be replaced
    // without touching the menu code. The context menu checks that each is set before calling it.
    openFolder = [](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
    confirmDelete = [this](const QString& name) {
        return QMessageBox::question(this, QStringLiteral("Delete Sound"),
                                     QStringLiteral("Delete \"%1\"? This cannot be undone.").arg(name),
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };

    // The first three positions are fixed: admits, saveFromFields, layoutPanel, paintRail and
    // emptyListText refer to them by number. Kinds follow from index 3 in the order the factory
    // sounds first mention them.
    categories_ = { QStringLiteral("All"), QStringLiteral("Favourites"), QStringLiteral("My sounds") };
    for (const FactorySound& f : factorySounds()) {
        const QString kind = QString::fromUtf8(f.kind);
        // Init gets no category of its own, so those sounds are reached through All, or Favourites
        // once starred.
        if (kind != QLatin1String("Init") && !categories_.contains(kind))
            categories_ << kind;
    }
    // This comes after the categories are filled in, because the counts are sized from them.
    rebuildList();
}

// Decides whether a sound belongs to a category, without regard to the search text. From index 3
// on the category name is compared with the sound's kind, and an index past the end admits
// nothing.
bool PresetBrowser::admits(int category, const SoundEntry& e) const
{
    switch (category) {
    case 0: return true;
    case 1: return PresetStore::isFavourite(editor_->library(), e.key);
    case 2: return e.userIndex >= 0;
    default: return category < categories_.size() && e.kind == categories_[category];
    }
}

// A factory match takes precedence: a saved sound is marked as playing only when the editor
// reports no matching factory sound. The row highlight, scrollToCurrent and stepSelection all rely
// on this answer.
bool PresetBrowser::isPlaying(const SoundEntry& e) const
{
    if (e.factoryIndex >= 0)
        return e.factoryIndex == editor_->matchedFactory();
    return editor_->matchedFactory() == -1 && e.userIndex == editor_->matchedMySound();
}

// Allows 6 pixels of space under the last row. If 100 rows were 30 pixels high in a list of 600,
// the limit would be 3000 - 600 + 6 = 2406. The inner max matters for short lists, since
// std::clamp needs an upper bound no lower than the first.
double PresetBrowser::clampScroll(double y) const
{
    return std::clamp(y, 0.0, std::max(0.0, double(rowHeight()) * double(entries_.size()) - listRect_.height() + 6));
}

// Refilters the library into entries_, keeping its order. The trimmed search text may match the
// name or the kind, ignoring case, and the selected category must admit the sound too. It does not
// repaint, so callers ask for an update themselves.
void PresetBrowser::rebuildList()
{
    entries_.clear();
    const QString query = search_->text().trimmed();
    const auto all = PresetStore::listSounds(editor_->library());
    for (const SoundEntry& e : all)
        if ((query.isEmpty() || e.name.contains(query, Qt::CaseInsensitive) || e.kind.contains(query, Qt::CaseInsensitive))
            && admits(selected_, e))
            entries_.push_back(e);
    // Counts run over the whole library and not the search results, so the numbers in the rail
    // hold still while the user types. Each admits result adds 0 or 1.
    counts_.assign(std::size_t(categories_.size()), 0);
    for (const SoundEntry& e : all)
        for (int i = 0; i < categories_.size(); ++i)
            counts_[std::size_t(i)] += admits(i, e);
    // The list may have become shorter, which can leave both scroll positions past its new end.
    target_ = clampScroll(target_);
    scroll_ = clampScroll(scroll_);
    if (hoveredRow_ >= int(entries_.size()))
        hoveredRow_ = -1;
}

// Places the child widgets and works out the category, list and save rectangles. Only the height
// and the mode feed into it; horizontal positions are fixed for each mode, apart from chips and
// the chord button, which follow their text.
void PresetBrowser::layoutPanel()
{
    const int H = height();
    categoryRects_.clear();
    if (full_) {
        close_->setGeometry(1556, 10, 30, 30);
        size_->setGeometry(1520, 10, 30, 30);
        search_->setGeometry(240, 10, 360, 30);
        libraryHeadingY_ = 64;
        int y = 88;
        for (int i = 0; i < categories_.size(); ++i) {
            // Index 3 is the first kind, so a gap for the second heading opens here. The library
            // rows sit at 88, 120 and 152, the heading at 196 and the first kind at 220.
            if (i == 3) {
                kindsHeadingY_ = y + 12;
                y += 36;
            }
            categoryRects_.emplace_back(8, y, 204, 30);
            y += 32;
        }
        saveArea_ = QRect(0, H - 118, 220, 118);
        audition_->setGeometry(14, saveArea_.top() + 12, std::min(audition_->preferredWidth(), 192), 28);
        name_->setGeometry(14, saveArea_.top() + 46, 192, 30);
        save_->setGeometry(14, saveArea_.top() + 80, 80, 28);
        // The 30 pixels above the list hold the column headings. The right side ends at 221 + 1049
        // = 1270, where paintDescription starts its panel, so these numbers have to change
        // together.
        listRect_ = QRect(221, 81, 1049, H - 81);
    } else {
        close_->setGeometry(376, 10, 30, 30);
        size_->setGeometry(340, 10, 30, 30);
        search_->setGeometry(14, 62, 392, 30);
        // Chips are measured in the heavier weight that paintChips uses for the selected one, so
        // selecting a chip does not make its text outgrow it.
        const QFontMetrics fm(uiFont(this, 12, 600));
        int x = 14, y = 102;
        for (const QString& c : categories_) {
            const int g = fm.horizontalAdvance(c);
            // A chip that would pass x 406 starts a new line. With text 60 wide at x 330, 330 + 80
            // = 410, so it moves to x 14, 30 pixels lower.
            if (x + g + 20 > 406) {
                y += 30;
                x = 14;
            }
            categoryRects_.emplace_back(x, y, g + 20, 24);
            x += g + 20 + 5;
        }
        saveArea_ = QRect(0, H - 104, 420, 104);
        audition_->setGeometry(14, saveArea_.top() + 12, audition_->preferredWidth(), 28);
        name_->setGeometry(14, saveArea_.top() + 48, 296, 30);
        save_->setGeometry(318, saveArea_.top() + 49, 88, 28);
        // The list starts 10 pixels under the last line of chips, which are 24 high, and stops 2
        // pixels above the save area. More lines of chips therefore mean a shorter list.
        listRect_ = QRect(0, y + 34, 420, saveArea_.top() - y - 36);
    }
    // The list height has just been set, and the scroll limit depends on it.
    target_ = clampScroll(target_);
    scroll_ = clampScroll(scroll_);
}

void PresetBrowser::resizeEvent(QResizeEvent*)
{
    layoutPanel();
}

// Applies the mode to the browser's own layout and icon. It does not tell the editor; toggleFull
// is the path that starts from the user.
void PresetBrowser::setFullMode(bool on)
{
    if (on == full_)
        return;
    full_ = on;
    size_->setIcon(on ? IconPainter(icons::collapse) : IconPainter(icons::expand));
    size_->setToolTip(on ? QStringLiteral("Back to the side") : QStringLiteral("Full screen"));
    layoutPanel();
    target_ = clampScroll(target_);
    // The list jumps to its target here, so no scroll animation carries on across the change of
    // layout.
    scroll_ = target_;
    update();
}

// The editor holds the drawer size, so the button only asks it for the opposite and leaves full_
// alone.
void PresetBrowser::toggleFull()
{
    editor_->setDrawerFull(!editor_->drawerFull());
}

void PresetBrowser::toggleAudition()
{
    editor_->setAuditionOnChoose(!editor_->auditionOnChoose());
    // The lamp is read back from the editor after the change, so it shows the setting the editor
    // really holds.
    setAuditionLamp(editor_->auditionOnChoose());
}

void PresetBrowser::setAuditionLamp(bool on)
{
    audition_->setActive(on);
}

// Returns the entry under a point, or -1 outside the list or below the last row. If rows were 30
// high, a point 19 pixels below the list top with a scroll of 45 would give 64 / 30, row 2.
int PresetBrowser::rowAt(QPoint p) const
{
    if (!listRect_.contains(p))
        return -1;
    const int row = int((p.y() - listRect_.top() + scroll_) / rowHeight());
    return row >= 0 && row < int(entries_.size()) ? row : -1;
}

// Gives the clickable area of a row's star, with the scroll rounded as paintList rounds it. It is
// not clipped to the list, so callers first make sure through rowAt that the point is on a visible
// row.
QRect PresetBrowser::starRect(int row) const
{
    return QRect(listRect_.right() - 44, listRect_.top() + rowHeight() * row - int(std::lround(scroll_)), 30, rowHeight());
}

// Without centring it scrolls only as far as needed: a row above the view goes to the top, one
// below it to the bottom, and a visible one stays put. With a view of 300 at 100 and rows of 30,
// row 20 ends at 630, so the target becomes 330. Centring jumps there at once.
void PresetBrowser::scrollToRow(int row, bool centre)
{
    const int h = rowHeight();
    double y = double(h) * row;
    if (centre) {
        y -= (listRect_.height() - h) / 2.0;
    } else if (y < target_) {
    } else if (y + h > target_ + listRect_.height()) {
        y = y + h - listRect_.height();
    } else {
        y = target_;
    }
    target_ = clampScroll(y);
    if (centre)
        scroll_ = target_;
    // The easing works from the time since the last step. Without this reset, an old time stamp
    // would make the first tick leap almost all the way to the target.
    lastStep_ = nowMs();
    if (!scrollTimer_->isActive())
        mvpui::linkRepaintToHostPulse(scrollTimer_, this);
    update();
}

// Moves the scroll part of the way to its target, by an amount that depends on elapsed time and
// not on the tick rate. After 16 ms it has covered about 23 percent of the distance, after 60 ms
// about 63 percent.
void PresetBrowser::scrollTick()
{
    const double now = nowMs();
    scroll_ += (1 - std::exp(-(now - lastStep_) / 60.0)) * (target_ - scroll_);
    lastStep_ = now;
    // The easing alone would only creep closer, so within half a pixel it lands on the target and
    // the timer stops.
    if (std::fabs(target_ - scroll_) < 0.5) {
        scroll_ = target_;
        scrollTimer_->stop();
    }
    // Rows slide under a pointer that is not moving and sends no move events, so the hovered row
    // is looked up again.
    if (hoveredRow_ >= 0)
        hoveredRow_ = rowAt(mapFromGlobal(QCursor::pos()));
    update();
}

// Centres the first row that is playing. When the search or the category hides that sound, the
// scroll stays where it is.
void PresetBrowser::scrollToCurrent()
{
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (isPlaying(entries_[i])) {
            scrollToRow(int(i), true);
            return;
        }
}

// Factory sounds are loaded by their row number and saved ones by their values. The saved index is
// checked against the current library, because the entry is a copy that may be older than it. Only
// the saved path calls auditionChord here.
void PresetBrowser::chooseEntry(const SoundEntry& e)
{
    if (e.factoryIndex >= 0) {
        editor_->loadFactoryPreset(e.factoryIndex);
    } else if (editor_->plugin() && e.userIndex >= 0 && std::size_t(e.userIndex) < editor_->library().mySounds.size()) {
        editor_->applySound(editor_->library().mySounds[std::size_t(e.userIndex)].values, true);
        editor_->auditionChord();
    }
    update();
}

// Steps through the filtered list from the playing row and stops at both ends: from row 4 of 5, a
// step of 1 stays on row 4 and chooses it again. If the playing sound is not listed, down starts
// at the first row and up at the last.
void PresetBrowser::stepSelection(int delta)
{
    if (entries_.empty())
        return;
    int p = -1;
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (isPlaying(entries_[i]))
            p = int(i);
    const int last = int(entries_.size()) - 1;
    const int target = p >= 0 ? std::clamp(p + delta, 0, last) : (delta > 0 ? 0 : last);
    chooseEntry(entries_[std::size_t(target)]);
    scrollToRow(target, false);
}

void PresetBrowser::showFlash(const QString& text)
{
    flash_ = text;
    flashTimer_->start(3500);
    update();
}

// Saves under the trimmed name, then arranges the list so that the new sound can be seen. On
// failure the store's error text is shown, and the category and search stay as they were.
void PresetBrowser::saveFromFields()
{
    const QString name = name_->text().trimmed();
    QString error;
    if (PresetStore::saveSound(editor_->library(), name, &error)) {
        showFlash(QStringLiteral("Saved \"%1\" to My sounds.").arg(name));
        // The category is set before the search is cleared, because clearing a filled field
        // rebuilds the list straight away through textChanged. An already empty field sends no
        // signal, hence the explicit rebuild below.
        selected_ = 2;
        search_->clear();
        rebuildList();
        scrollToCurrent();
        // Moves the keyboard from the name field to the browser, so the arrow keys step through
        // sounds again.
        setFocus();
    } else {
        showFlash(error);
    }
}

void PresetBrowser::selectCategory(int index)
{
    selected_ = index;
    scroll_ = target_ = 0;
    rebuildList();
    update();
}

// The caller deletes the menu, although it has the browser as its parent. The actions capture
// copies of the key, index and name, because the entry may not outlive the next rebuild.
QMenu* PresetBrowser::buildContextMenu(const SoundEntry& entry)
{
    auto* menu = new QMenu(this);
    const QString key = entry.key;
    const bool favourite = PresetStore::isFavourite(editor_->library(), key);
    connect(menu->addAction(favourite ? QStringLiteral("Remove from Favourites") : QStringLiteral("Add to Favourites")),
            &QAction::triggered, this, [this, key] {
                PresetStore::toggleFavourite(editor_->library(), key);
                rebuildList();
                update();
            });
    if (entry.userIndex >= 0) {
        const int index = entry.userIndex;
        const QString name = entry.name;
        menu->addSeparator();
        connect(menu->addAction(QStringLiteral("Show in Folder")), &QAction::triggered, this, [this, index] {
            const auto& sounds = editor_->library().mySounds;
            // The index was taken when the menu was built, so it is checked again against the
            // library before use.
            if (std::size_t(index) < sounds.size() && openFolder)
                openFolder(QFileInfo(sounds[std::size_t(index)].path).absolutePath());
        });
        connect(menu->addAction(QStringLiteral("Delete...")), &QAction::triggered, this, [this, index, name] {
            // With no confirmation callback set, nothing is deleted.
            if (!confirmDelete || !confirmDelete(name))
                return;
            // The message says what happened: a file that stayed was not deleted.
            const bool removed = PresetStore::deleteUserSound(editor_->library(), index);
            editor_->topBar()->update();
            setAuditionLamp(editor_->auditionOnChoose());
            // Rows hold indexes into mySounds, so the list is built again once the deletion has
            // been tried, whether or not it worked.
            rebuildList();
            update();
            showFlash(removed ? QStringLiteral("Deleted \"%1\".").arg(name) : QStringLiteral("Could not delete \"%1\".").arg(name));
        });
    }
    return menu;
}

void PresetBrowser::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint at = e->position().toPoint();
    int category = -1;
    for (std::size_t i = 0; i < categoryRects_.size(); ++i)
        if (categoryRects_[i].contains(at))
            category = int(i);
    const int row = rowAt(at);
    const bool star = row >= 0 && starRect(row).contains(at);
    // Repaints only when something under the pointer has changed, since tracking delivers a steady
    // stream of moves.
    if (category != hoveredCategory_ || row != hoveredRow_ || star != overStar_) {
        hoveredCategory_ = category;
        hoveredRow_ = row;
        overStar_ = star;
        update();
    }
    setCursor(category >= 0 || row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void PresetBrowser::leaveEvent(QEvent*)
{
    // overStar_ can keep its old value, because paintRow reads it only for the hovered row.
    hoveredCategory_ = hoveredRow_ = -1;
    update();
}

void PresetBrowser::mousePressEvent(QMouseEvent* e)
{
    // Takes the focus away from the text fields, so the keys act on the list after a click.
    setFocus();
    const QPoint at = e->position().toPoint();
    if (e->button() == Qt::LeftButton)
        for (std::size_t i = 0; i < categoryRects_.size(); ++i)
            if (categoryRects_[i].contains(at)) {
                selectCategory(int(i));
                return;
            }
    const int row = rowAt(at);
    if (row < 0)
        return;
    // This is a copy on purpose: the menu actions and the star both rebuild entries_, which would
    // leave a reference dangling.
    const SoundEntry entry = entries_[std::size_t(row)];
    if (e->button() == Qt::RightButton) {
        QMenu* menu = buildContextMenu(entry);
        // exec blocks until the menu closes, and the chosen action runs within it, so the menu can
        // be deleted right after.
        menu->exec(e->globalPosition().toPoint());
        delete menu;
    } else if (e->button() == Qt::LeftButton) {
        // A click on the star changes the favourite without loading the sound. In the Favourites
        // category, removing the star also takes the row out of the list.
        if (starRect(row).contains(at)) {
            PresetStore::toggleFavourite(editor_->library(), entry.key);
            rebuildList();
            update();
        } else {
            chooseEntry(entry);
        }
    }
}

// The first press of the pair has already chosen the sound, so the second only closes the drawer.
// Qt's default handler would pass it on to mousePressEvent and choose again.
void PresetBrowser::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && rowAt(e->position().toPoint()) >= 0)
        editor_->closeDrawer();
}

void PresetBrowser::wheelEvent(QWheelEvent* e)
{
    // Accepted even outside the list, so the wheel does not travel on to the editor behind the
    // drawer.
    e->accept();
    if (!listRect_.contains(e->position().toPoint()))
        return;
    // Devices that report pixels and scroll phases move the list directly, without easing. As
    // target and scroll become equal, an animation still running ends on its next tick.
    if (!e->pixelDelta().isNull() && e->phase() != Qt::NoScrollPhase) {
        target_ = scroll_ = clampScroll(target_ - e->pixelDelta().y());
        update();
        return;
    }
    // One wheel notch is 120 units and moves three rows; a finer step of 60 moves one and a half.
    target_ = clampScroll(target_ - e->angleDelta().y() / 120.0 * rowHeight() * 3);
    lastStep_ = nowMs();
    if (!scrollTimer_->isActive())
        mvpui::linkRepaintToHostPulse(scrollTimer_, this);
}

void PresetBrowser::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    // Return needs no separate confirmation, because stepping with the arrows has already loaded
    // the sound.
    case Qt::Key_Escape: case Qt::Key_Return: case Qt::Key_Enter: editor_->closeDrawer(); break;
    case Qt::Key_Up: stepSelection(-1); break;
    case Qt::Key_Down: stepSelection(1); break;
    // Ignored keys go on to the parent widget.
    default: e->ignore(); break;
    }
}

// --- painting ------------------------------------------------------------------

void PresetBrowser::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // The header is painted at the full width of the mode, whatever the widget's current width.
    // The line on the right edge uses width() instead and so follows the real edge.
    const int W = full_ ? 1600 : 420;
    p.fillRect(e->rect(), kListBg);
    p.fillRect(QRect(0, 0, W, 50), kHeader);
    p.fillRect(QRect(0, 50, W, 1), kLine);
    p.setFont(uiFont(this, 17, 620));
    p.setPen(kPrimary);
    p.drawText(QRect(18, 0, 200, 50), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Presets"));
    p.setFont(uiFont(this, 12, 400));
    p.setPen(kDimText);
    // This counts the rows left after filtering, not the whole library.
    p.drawText(QRect(98, 1, 140, 50), Qt::AlignLeft | Qt::AlignVCenter,
               entries_.size() == 1 ? QStringLiteral("1 sound") : QStringLiteral("%1 sounds").arg(entries_.size()));
    if (full_)
        paintRail(p);
    else
        paintChips(p);
    paintList(p);
    if (full_)
        paintDescription(p);
    p.fillRect(QRect(saveArea_.left(), saveArea_.top(), saveArea_.width(), 1), kLine);
    if (!flash_.isEmpty()) {
        p.setFont(uiFont(this, 12, 500));
        p.setPen(kAccent);
        p.drawText(QRect(saveArea_.left() + 14, saveArea_.bottom() - 22, saveArea_.width() - 28, 18),
                   Qt::AlignLeft | Qt::AlignVCenter, flash_);
    }
    p.fillRect(QRect(width() - 1, 0, 1, height()), kLine);
}

void PresetBrowser::paintChips(QPainter& p)
{
    for (std::size_t i = 0; i < categoryRects_.size(); ++i) {
        const bool sel = int(i) == selected_, hov = int(i) == hoveredCategory_;
        // Half a pixel of inset puts the one-pixel border on pixel centres, so it is not smeared
        // over two.
        const QRectF r = QRectF(categoryRects_[i]).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(sel ? kChipBorder : kLine, 1));
        p.setBrush(sel ? kSelected : hov ? kHover : kHeader);
        p.drawRoundedRect(r, 4, 4);
        p.setFont(uiFont(this, 12, sel ? 600 : 450));
        p.setPen(sel || hov ? kPrimary : kSecondary);
        p.drawText(r, Qt::AlignCenter, categories_[int(i)]);
    }
}

// Draws the categories as a column for full mode. The rectangles, names and counts share one
// index, so the three lists must stay the same length and in the same order.
void PresetBrowser::paintRail(QPainter& p)
{
    p.fillRect(QRect(0, 51, 220, height() - 51), kPanel);
    p.fillRect(QRect(220, 51, 1, height() - 51), kLine);
    p.setFont(uiFont(this, 11, 600));
    p.setPen(kDimText);
    p.drawText(QRect(18, libraryHeadingY_, 180, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Library"));
    p.drawText(QRect(18, kindsHeadingY_, 180, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Kinds"));
    for (std::size_t i = 0; i < categoryRects_.size(); ++i) {
        const QRect r = categoryRects_[i];
        const bool sel = int(i) == selected_, hov = int(i) == hoveredCategory_;
        // The division is between integers and gives a whole pixel: a row from 88 to 117 has its
        // middle at 102.
        const double cy = (r.top() + r.bottom()) / 2;
        if (sel || hov) {
            p.setPen(Qt::NoPen);
            p.setBrush(sel ? kSelected : kHover);
            p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
            if (sel) {
                p.setBrush(kAccent);
                p.drawRoundedRect(QRectF(r.left() + 1, r.top() + 7, 2.5, r.height() - 14), 1.2, 1.2);
            }
        }
        // All and My sounds get a square, Favourites a star, and each kind a dot in its colour.
        if (i == 0 || i == 2) {
            p.setPen(QPen(sel ? kPrimary : kSecondary, 1.3));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(r.left() + 9.5, cy - 4.5, 9, 9), 2, 2);
        } else if (i == 1) {
            paintStar(p, QPointF(r.left() + 14, cy + 0.5), 5, sel ? kAccent : kSecondary, Qt::transparent);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(kindColour(categories_[int(i)]));
            p.drawEllipse(QPointF(r.left() + 14, cy + 0.5), 3.2, 3.2);
        }
        p.setFont(uiFont(this, 13, sel ? 600 : 450));
        p.setPen(sel || hov ? kPrimary : kSecondary);
        p.drawText(QRect(r.left() + 28, r.top(), r.width() - 70, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   categories_[int(i)]);
        p.setFont(monoFont(this, 11, 500));
        p.setPen(kDimText);
        p.drawText(QRect(r.right() - 44, r.top(), 36, r.height()), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(counts_[i]));
    }
}

void PresetBrowser::paintList(QPainter& p)
{
    const QRect L = listRect_;
    // paintRow repeats this formula, and the two must agree for the heading to stand over its
    // column. In full mode it gives 221 + 470 = 691.
    const int kindX = std::min(L.left() + 470, L.right() - 210);
    if (full_) {
        p.fillRect(QRect(L.left(), L.top() - 30, L.width(), 1), kHeader);
        p.fillRect(QRect(L.left(), L.top() - 1, L.width(), 1), kLine);
        p.setFont(uiFont(this, 11, 600));
        p.setPen(kDimText);
        p.drawText(QRect(L.left() + 20, L.top() - 30, 40, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("No."));
        p.drawText(QRect(L.left() + 70, L.top() - 30, 200, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Name"));
        p.drawText(QRect(kindX, L.top() - 30, 140, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Kind"));
    }
    p.save();
    // Rows at the edges are often only partly in view; the clip keeps them from painting over the
    // headings and the save area.
    p.setClipRect(L);
    const int h = rowHeight();
    // Only rows in view are painted. With rows of 30 and a scroll of 95, painting would start at
    // row 3, whose top lies 5 pixels above the list, and stop at the first row below the bottom.
    for (int row = std::max(0, int(scroll_ / h)); row < int(entries_.size()); ++row) {
        const int top = L.top() + h * row - int(std::lround(scroll_));
        if (top > L.bottom())
            break;
        paintRow(p, entries_[std::size_t(row)], QRect(L.left(), top, L.width(), h), row == hoveredRow_, row);
    }
    if (entries_.empty()) {
        p.setFont(uiFont(this, 13, 450));
        p.setPen(kDimText);
        p.drawText(L.adjusted(20, 24, -20, 0), Qt::AlignHCenter | Qt::AlignTop, emptyListText());
    }
    // Once the list is scrolled by a pixel, a short fade shows that there is more above.
    if (scroll_ >= 1) {
        QLinearGradient g(0, L.top(), 0, L.top() + 12);
        QColor clear = kListBg;
        clear.setAlpha(0);
        g.setColorAt(0, kListBg);
        g.setColorAt(1, clear);
        p.fillRect(QRect(L.left(), L.top(), L.width(), 12), g);
    }
    p.restore();
}

QString PresetBrowser::emptyListText() const
{
    if (selected_ == 2)
        return QStringLiteral("Save a sound and it appears here.");
    if (selected_ == 1)
        return QStringLiteral("Star a sound to keep it here.");
    return QStringLiteral("No sound by that name.");
}

void PresetBrowser::paintRow(QPainter& p, const SoundEntry& e, const QRect& row, bool hovered, int index)
{
    const bool playing = isPlaying(e);
    const QRectF r = QRectF(row).adjusted(8, 1, -8, -1);
    const double cy = (row.top() + row.bottom()) / 2;
    // Playing outranks hovering in the background colour. The faint stripe on odd rows appears
    // only in full mode, and only where neither applies.
    if (playing || hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(playing ? kSelected : kHover);
        p.drawRoundedRect(r, 4, 4);
        if (playing) {
            p.setBrush(kAccent);
            p.drawRoundedRect(QRectF(r.left() + 1, r.top() + 7, 2.5, r.height() - 14), 1.2, 1.2);
        }
    } else if (full_ && index % 2 == 1) {
        p.fillRect(r, QColor(255, 255, 255, 5));
    }
    p.setFont(monoFont(this, 12, 500));
    p.setPen(playing ? kPrimary : kDimText);
    // Both numberings start at 1: saved index 0 reads U1, and factory index 4 reads 05.
    const QString number = e.userIndex >= 0 ? QStringLiteral("U%1").arg(e.userIndex + 1)
                                            : QString::number(e.factoryIndex + 1).rightJustified(2, '0');
    p.drawText(QRectF(r.left() + 12, row.top(), 40, row.height()), Qt::AlignLeft | Qt::AlignVCenter, number);
    // In full mode this comes to 8 + 62 = 70 pixels from the list edge, under the Name heading.
    // The side layout starts the name 14 pixels further left.
    const double x = r.left() + 62 - (full_ ? 0 : 14);
    const int kindX = std::min(listRect_.left() + 470, listRect_.right() - 210);
    const double limit = full_ ? kindX : row.right() - 120;
    // The name is shortened with the same font that draws it, since the weight used for the
    // playing row runs wider.
    const QFont nameFont = uiFont(this, 13.5, playing ? 600 : 450);
    p.setFont(nameFont);
    p.setPen(playing || hovered ? kPrimary : mixColour(kPrimary, kSecondary, 0.35));
    p.drawText(QRectF(x, row.top(), limit - x - 8, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(nameFont).elidedText(e.name, Qt::ElideRight, int(limit - x - 8)));
    // With a kind selected each row would repeat the same word, so the narrow list leaves it out
    // unless there is search text.
    if (full_ || selected_ <= 2 || !search_->text().isEmpty()) {
        const double o = full_ ? kindX : row.right() - 118;
        QColor dot = kindColour(e.kind);
        dot.setAlpha(220);
        p.setPen(Qt::NoPen);
        p.setBrush(dot);
        p.drawEllipse(QPointF(o + 4, cy + 0.5), 3, 3);
        p.setFont(uiFont(this, 12, 450));
        p.setPen(kSecondary);
        p.drawText(QRectF(o + 14, row.top(), 90, row.height()), Qt::AlignLeft | Qt::AlignVCenter, e.kind);
    }
    const QPointF star(row.right() - 30, cy);
    // Favourites show a filled star at all times. Other rows show an outline only while hovered,
    // brighter when the pointer is on the star itself.
    if (PresetStore::isFavourite(editor_->library(), e.key))
        paintStar(p, star, 6, kAccent, Qt::transparent);
    else if (hovered)
        paintStar(p, star, 6, Qt::transparent, overStar_ ? kPrimary : kDimText);
}

// Describes the hovered sound, or else the playing one if it is in the filtered list. When there
// is neither, or its values cannot be read, a hint is shown instead.
void PresetBrowser::paintDescription(QPainter& p)
{
    const int L = 1270, T = 51, PW = 330, B = T + (height() - 51) - 1;
    p.fillRect(QRect(L, T, PW, height() - 51), kPanel);
    p.fillRect(QRect(L, T, 1, height() - 51), kLine);
    // Points into entries_, which is good only for this paint, as a rebuild would invalidate it.
    const SoundEntry* subject = nullptr;
    if (hoveredRow_ >= 0 && hoveredRow_ < int(entries_.size()))
        subject = &entries_[std::size_t(hoveredRow_)];
    else
        for (const SoundEntry& e : entries_)
            if (isPlaying(e))
                subject = &e;
    SoundValues v {};
    if (!subject || !PresetStore::entryValues(editor_->library(), *subject, v)) {
        p.setFont(uiFont(this, 13, 450));
        p.setPen(kDimText);
        p.drawText(QRect(L + 22, T + 22, PW - 44, 40), Qt::AlignLeft | Qt::TextWordWrap,
                   QStringLiteral("Point at a sound to see what it is made of."));
        return;
    }
    const QFont nameFont = uiFont(this, 22, 640);
    p.setFont(nameFont);
    p.setPen(kPrimary);
    p.drawText(QRect(L + 22, T + 22, PW - 44, 30), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(nameFont).elidedText(subject->name, Qt::ElideRight, PW - 44));
    p.setPen(Qt::NoPen);
    p.setBrush(categoryColour(subject->kind));
    p.drawEllipse(QPointF(L + 26, T + 65), 3.2, 3.2);
    p.setFont(uiFont(this, 12, 500));
    p.setPen(kSecondary);
    QString subtitle = subject->kind;
    if (isPlaying(*subject))
        subtitle += QStringLiteral("  \u00b7  playing now");
    else if (hoveredRow_ >= 0)
        subtitle += QStringLiteral("  \u00b7  click to play");
    p.drawText(QRect(L + 36, T + 56, PW - 58, 18), Qt::AlignLeft | Qt::AlignVCenter, subtitle);

    const QRect box(L + 22, T + 90, PW - 44, 92);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x14, 0x15, 0x17));
    p.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    // Antialiasing is off for the grid, so its one-pixel lines stay sharp. In a box 92 high they
    // fall 23, 46 and 69 pixels below the top.
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int i = 1; i <= 3; ++i)
        p.fillRect(QRect(box.left() + 1, box.top() + i * box.height() / 4, box.width() - 2, 1), QColor(255, 255, 255, 8));
    p.setRenderHint(QPainter::Antialiasing, true);
    // Envelope 1 is the dashed curve labelled Filter and envelope 2 the filled one labelled Level,
    // drawn last so that it lies on top.
    const QPainterPath env1 = envelopePath(box, v[Env1Attack], v[Env1Decay], v[Env1Sustain], v[Env1Release]);
    const QPainterPath env2 = envelopePath(box, v[Env2Attack], v[Env2Decay], v[Env2Sustain], v[Env2Release]);
    QPen dashed(QColor(0x68, 0xd2, 0xf0, 160), 1.2, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin);
    p.setPen(dashed);
    p.setBrush(Qt::NoBrush);
    p.drawPath(env1);
    QPainterPath filled = env2;
    // The open curve is closed along the bottom for the fill only, so the outline drawn later has
    // no base line. The inset must be the one envelopePath uses, or the corner misses the end of
    // the curve.
    filled.lineTo(QRectF(box).adjusted(10, 12, -10, -10).bottomRight());
    filled.closeSubpath();
    QColor fill = kAccent;
    fill.setAlpha(36);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(filled);
    p.setPen(QPen(kAccent, 1.5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(env2);
    p.setFont(uiFont(this, 11, 500));
    p.setPen(kAccent);
    p.drawText(QRect(box.left() + 10, box.bottom() + 4, 100, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Level"));
    p.setPen(QColor(0x68, 0xd2, 0xf0, 200));
    p.drawText(QRect(box.left() + 60, box.bottom() + 4, 100, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Filter"));

    int y = box.bottom() + 36;
    for (const auto& [label, text] : describeSound(v)) {
        // Leaves out the remaining lines when space runs short, which keeps the favourite note at
        // the bottom free.
        if (y > B - 70)
            break;
        p.setFont(uiFont(this, 12, 500));
        p.setPen(kDimText);
        p.drawText(QRect(L + 22, y, 76, 20), Qt::AlignLeft | Qt::AlignVCenter, label);
        const QFont tf = uiFont(this, 13, 450);
        p.setFont(tf);
        p.setPen(kPrimary);
        const QRect tr(L + 102, y, PW - 124, 40);
        p.drawText(tr, Qt::AlignLeft | Qt::TextWordWrap, text);
        // Measures the text with the font and rectangle it was drawn with. A height of 34 moves
        // the next line down by 42, while a height of 14 gives 22 and is raised to the minimum of
        // 24.
        const int wrapped = QFontMetrics(tf).boundingRect(tr, Qt::AlignLeft | Qt::TextWordWrap, text).height();
        y += std::max(wrapped + 8, 24);
    }
    const bool favourite = PresetStore::isFavourite(editor_->library(), subject->key);
    paintStar(p, QPointF(L + 28, B - 26), 6, favourite ? kAccent : QColor(Qt::transparent),
              favourite ? QColor(Qt::transparent) : kDimText);
    p.setFont(uiFont(this, 12, 500));
    p.setPen(favourite ? kAccent : kDimText);
    p.drawText(QRect(L + 40, B - 36, PW - 44, 20), Qt::AlignLeft | Qt::AlignVCenter,
               favourite ? QStringLiteral("In your favourites") : QStringLiteral("Star it in the list to keep it in Favourites"));
}

} // namespace mpoly
