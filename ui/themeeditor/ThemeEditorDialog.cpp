#include "ui/themeeditor/ThemeEditorDialog.h"

#include "ui/themeeditor/ThemeDerive.h"
#include "ui/theme/ThemeTemplate.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

QList<ThemeEditorPreset> themeEditorPresets(const ThemePalette& reference)
{
    themederive::Seeds first = deriveSeeds(reference, reference);
    first.tracks = 0;
    const auto make = [](bool light, double tint, double ts, double hue, double as, double al) {
        themederive::Seeds s;
        s.light = light;
        s.tint = tint;
        s.tintStrength = ts;
        s.brightness = 0;
        s.contrast = 1.0;
        s.accentHue = hue;
        s.accentStrength = as;
        s.accentLight = al;
        s.tracks = 0;
        return s;
    };
    return {
        {QStringLiteral("Dizidar Ezaz 2"), first},
        {QStringLiteral("Walnut"), make(false, 62, 0.017, 72, 0.95, 0.05)},
        {QStringLiteral("Midnight"), make(false, 268, 0.03, 285, 0.85, 0.04)},
        {QStringLiteral("Moss"), make(false, 150, 0.015, 128, 0.9, 0)},
        {QStringLiteral("Paper"), make(true, 85, 0.014, 30, 1.15, 0)},
        {QStringLiteral("Mist"), make(true, 235, 0.016, 205, 1.0, 0)},
    };
}

QWidget* makeThemeEditorDivider(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setObjectName(QStringLiteral("ThemeEditorDivider"));
    applyThemeTemplate(line, QStringLiteral("QWidget#ThemeEditorDivider { background: ${borderSubtle}; }"));
    return line;
}

QList<QColor> tintHueGradient(const themederive::Seeds& seeds)
{
    QList<QColor> stops;
    for (int i = 0; i <= 24; ++i)
        stops << oklchColor(seeds.light ? 0.86 : 0.38, 0.06, i * 360.0 / 24, 255);
    return stops;
}

namespace themeeditor {

// ---------------------------------------------------------------- controls

GradientSlider::GradientSlider(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(22);
    setCursor(Qt::PointingHandCursor);
}

void GradientSlider::setFromX(int x, bool final)
{
    const int track = width() - 18;
    value = std::clamp((x - 9) / double(std::max(track, 1)), 0.0, 1.0);
    update();
    if (changed)
        changed(value, final);
}

void GradientSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    dragging = true;
    setFromX(int(event->position().x()), false);
}

void GradientSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging)
        setFromX(int(event->position().x()), false);
}

void GradientSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !dragging)
        return;
    dragging = false;
    setFromX(int(event->position().x()), true);
}

void GradientSlider::paintEvent(QPaintEvent*)
{
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(9, height() / 2.0 - 4, width() - 18, 8);
    QLinearGradient g(track.topLeft(), track.topRight());
    const QList<QColor> colours = stops ? stops() : QList<QColor> {pal[PaletteRole::sliderGroove], pal[PaletteRole::sliderFill]};
    for (int i = 0; i < colours.size(); ++i)
        g.setColorAt(colours.size() > 1 ? i / double(colours.size() - 1) : 0.0, colours[i]);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(track, 4, 4);
    const QPointF knob(9 + value * (width() - 18), height() / 2.0);
    p.setBrush(pal[PaletteRole::sliderHandle]);
    p.setPen(QPen(pal[PaletteRole::border], 1));
    p.drawEllipse(knob, 7, 7);
}

Segmented::Segmented(const QStringList& l, QWidget* parent)
    : QWidget(parent)
    , labels(l)
{
    setObjectName(QStringLiteral("Row"));
    setFixedHeight(28);
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
    enabled = QByteArray(labels.size(), char(1));
    hover = -1;
    layoutItems();
}

void Segmented::layoutItems()
{
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    const QFontMetrics m(f);
    items.clear();
    int x = 3;
    for (int i = 0; i < labels.size(); ++i) {
        if (i >= enabled.size() || !enabled.at(i)) {
            items << QRect();
            continue;
        }
        const int w = m.horizontalAdvance(labels[i]) + 24;
        items << QRect(x, 3, w, height() - 6);
        x += w;
    }
    setFixedWidth(x + 3);
}

void Segmented::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    for (int i = 0; i < items.size(); ++i)
        if (items[i].contains(event->position().toPoint())) {
            current = i;
            update();
            if (changed)
                changed(i);
            return;
        }
}

void Segmented::paintEvent(QPaintEvent*)
{
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(pal[PaletteRole::borderSubtle], 1));
    p.setBrush(pal[PaletteRole::fieldBg]);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    for (int i = 0; i < items.size(); ++i) {
        if (items[i].isNull())
            continue;
        if (i == current) {
            p.setPen(Qt::NoPen);
            p.setBrush(pal[PaletteRole::buttonActiveBg]);
            p.drawRoundedRect(items[i], 4, 4);
        }
        p.setPen(i == current ? pal[PaletteRole::buttonActiveText] : pal[PaletteRole::textSecondary]);
        p.drawText(items[i], Qt::AlignCenter, labels[i]);
    }
}

ColourRow::ColourRow(const QByteArray& r, const QString& l, QWidget* parent)
    : QWidget(parent)
    , role(r)
    , label(l)
{
    setFixedHeight(28);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("%1 (%2). Click to change it.").arg(label, QString::fromLatin1(role)));
}

void ColourRow::enterEvent(QEnterEvent* event)
{
    hovered = true;
    update();
    if (hover)
        hover();
    QWidget::enterEvent(event);
}

void ColourRow::leaveEvent(QEvent* event)
{
    hovered = false;
    update();
    if (unhover)
        unhover();
    QWidget::leaveEvent(event);
}

void ColourRow::mouseMoveEvent(QMouseEvent* event)
{
    const bool over = handChanged && arrowRect().contains(event->position().toPoint());
    if (over == overArrow)
        return;
    overArrow = over;
    setToolTip(over ? QStringLiteral("Put %1 back").arg(label)
                    : QStringLiteral("%1 (%2). Click to change it.").arg(label, QString::fromLatin1(role)));
    update();
}

void ColourRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (handChanged && arrowRect().contains(event->position().toPoint())) {
        if (reset)
            reset();
    } else if (click) {
        click();
    }
}

void ColourRow::paintEvent(QPaintEvent*)
{
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (highlighted || hovered) {
        QColor c = highlighted ? pal[PaletteRole::accent] : pal[PaletteRole::hoverBg];
        if (highlighted)
            c.setAlpha(60);
        p.fillRect(rect(), c);
    }
    p.setPen(QPen(pal[PaletteRole::borderSubtle], 1));
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(8.5, 5.5, 17, height() - 11), 3, 3);
    p.setPen(pal[PaletteRole::textStandard]);
    p.drawText(QRect(34, 0, width() - 70, height()), Qt::AlignVCenter | Qt::AlignLeft, label);
    if (handChanged) {
        p.setPen(overArrow ? pal[PaletteRole::accentBright] : pal[PaletteRole::textMuted]);
        p.drawText(arrowRect(), Qt::AlignCenter, QStringLiteral("\u21ba"));
    }
}

ClickLine::ClickLine(int height, QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(height);
    setCursor(Qt::PointingHandCursor);
}

void ClickLine::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && clicked)
        clicked();
}

void ClickLine::paintEvent(QPaintEvent*)
{
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    if (pill) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(pal[PaletteRole::buttonBorder], 1));
        p.setBrush(pal[PaletteRole::buttonBg]);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 4.5, -0.5, -4.5), 8, 8);
        p.setPen(pal[PaletteRole::textStandard]);
        p.drawText(rect(), Qt::AlignCenter, text);
        return;
    }
    p.setPen(pal[PaletteRole::textSecondary]);
    p.drawText(rect().adjusted(16, 0, -80, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    if (!action.isEmpty()) {
        p.setPen(pal[PaletteRole::accentBright]);
        p.drawText(rect().adjusted(0, 0, -16, 0), Qt::AlignVCenter | Qt::AlignRight, action);
    }
}

// ---------------------------------------------------------------- editor

namespace {

QString hexName(const QColor& c)
{
    return c.name(QColor::HexRgb).toUpper();
}

void settleFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

void clickAt(QWidget* w, QPoint at)
{
    const QPointF global = w->mapToGlobal(QPointF(at));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

void dragAcross(QWidget* w, QPoint s, QPoint e)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(s), w->mapToGlobal(QPointF(s)), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    for (int i = 1; i <= 8; ++i) {
        const QPointF at = QPointF(s) + QPointF(e - s) * (i / 8.0);
        QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(e), w->mapToGlobal(QPointF(e)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

} // namespace

ThemeEditorDialog::ThemeEditorDialog(QWidget* parent, ThemeEditorSetup s)
    : QDialog(parent)
    , setup(std::move(s))
{
    setWindowTitle(QStringLiteral("Edit Theme"));
    setModal(false);
    themeName = setup.name.isEmpty() ? theme::currentThemeName() : setup.name;
    referencePalette = setup.reference;
    startPalette = currentPalette();
    loadSeeds();
    buildFrame();
    setFixedWidth(470);
    resize(470, 760);
    editedPalette = startPalette;
    refreshColourList();
}

ThemeEditorDialog::~ThemeEditorDialog() = default;

void ThemeEditorDialog::buildFrame()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    buildList();
    listDivider = makeThemeEditorDivider(this);
    listDivider->setFixedWidth(1);
    listDivider->setMinimumHeight(10);
    listDivider->setMaximumHeight(16777215);
    listDivider->hide();
    mainPanel = new QWidget(this);
    auto* column = new QVBoxLayout(mainPanel);
    column->setContentsMargins(16, 14, 16, 6);
    column->setSpacing(8);
    buildMain(column);
    body->addWidget(listPanel);
    body->addWidget(listDivider);
    body->addWidget(mainPanel, 1);
    outer->addLayout(body, 1);
    outer->addWidget(makeThemeEditorDivider(this));
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 12, 16, 12);
    bar->setSpacing(8);
    auto* undo = new QPushButton(QStringLiteral("Undo All"));
    undo->setToolTip(QStringLiteral("Put the theme back as it was when this window opened"));
    auto* share = new QPushButton(QStringLiteral("Share..."));
    share->setToolTip(QStringLiteral("Save this theme as a .mvpkg file anyone can install"));
    auto* done = new QPushButton(QStringLiteral("Done"));
    done->setDefault(true);
    for (QPushButton* b : {undo, share, done})
        b->setCursor(Qt::PointingHandCursor);
    bar->addWidget(undo);
    bar->addWidget(share);
    bar->addStretch(1);
    bar->addWidget(done);
    outer->addLayout(bar);
    connect(undo, &QPushButton::clicked, this, &ThemeEditorDialog::undoAll);
    connect(share, &QPushButton::clicked, this, &ThemeEditorDialog::shareNow);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    for (QTimer* t : {&saveTimer, &repaintTimer, &hoverTimer, &highlightTimer})
        t->setSingleShot(true);
    connect(&saveTimer, &QTimer::timeout, this, &ThemeEditorDialog::onSaveTimer);
    connect(&repaintTimer, &QTimer::timeout, this, &ThemeEditorDialog::onRepaintTimer);
    connect(&hoverTimer, &QTimer::timeout, this, &ThemeEditorDialog::onHoverTimer);
    connect(&highlightTimer, &QTimer::timeout, this, &ThemeEditorDialog::onHighlightTimer);
}

void ThemeEditorDialog::buildList()
{
    listPanel = new QWidget(this);
    listPanel->setFixedWidth(470);
    auto* column = new QVBoxLayout(listPanel);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    listSearch = new QLineEdit(listPanel);
    listSearch->setPlaceholderText(QStringLiteral("Find a colour"));
    column->addWidget(listSearch);
    listScroll = new QScrollArea(listPanel);
    listScroll->setWidgetResizable(true);
    auto* holder = new QWidget;
    auto* rowsLayout = new QVBoxLayout(holder);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(0);
    for (const PaletteRoleEntry& e : paletteRoleTable()) {
        const QByteArray role(e.name);
        auto* row = new ColourRow(role, QString::fromLatin1(e.name), holder);
        row->click = [this, role] {
            const QColor chosen = QColorDialog::getColor(editedPalette.colors[paletteRoleIndex(QString::fromLatin1(role))],
                                                         this, QStringLiteral("Choose a colour"),
                                                         QColorDialog::ShowAlphaChannel);
            if (chosen.isValid())
                setHandColour(role, chosen);
        };
        row->reset = [this, role] {
            handChanged.remove(role);
            changed = true;
            rebuildAndApply(2);
        };
        row->hover = [this, role] {
            pendingLitRole = role;
            hoverTimer.start(220);
        };
        row->unhover = [this, role] {
            if (pendingLitRole == role)
                pendingLitRole.clear();
            hoverTimer.stop();
            if (litRole == role) {
                litRole.clear();
                for (ColourRow* r : rows)
                    r->highlighted = false;
                currentPalette() = editedPalette;
                if (setup.apply)
                    setup.apply(1);
            }
        };
        rowsLayout->addWidget(row);
        rows << row;
    }
    rowsLayout->addStretch(1);
    listScroll->setWidget(holder);
    column->addWidget(listScroll, 1);
    connect(listSearch, &QLineEdit::textChanged, this, [this](const QString& text) {
        for (ColourRow* r : rows)
            r->setVisible(text.isEmpty() || r->label.contains(text, Qt::CaseInsensitive));
    });
    listPanel->hide();
}

void ThemeEditorDialog::buildMain(QVBoxLayout* column)
{
    nameField = new QLineEdit(themeName, mainPanel);
    nameField->setToolTip(QStringLiteral("What this theme is called in the theme lists"));
    connect(nameField, &QLineEdit::editingFinished, this, [this] { renameTheme(nameField->text()); });
    column->addWidget(nameField);
    column->addWidget(new QLabel(QStringLiteral("Start from"), mainPanel));
    auto* chips = new QGridLayout;
    chips->setHorizontalSpacing(6);
    chips->setVerticalSpacing(0);
    for (const ThemeEditorPreset& preset : themeEditorPresets(referencePalette)) {
        auto* chip = new ClickLine(36, mainPanel);
        chip->text = preset.name;
        chip->pill = true;
        chip->setMinimumWidth(60);
        chip->clicked = [this, preset] {
            seeds = preset.seeds;
            choiceMoved(true);
            syncControls();
        };
        chips->addWidget(chip, int(presetChips.size()) / 3, int(presetChips.size()) % 3);
        presetChips << chip;
    }
    column->addLayout(chips);
    column->addWidget(new QLabel(QStringLiteral("Background"), mainPanel));
    background = new Segmented({QStringLiteral("Dark"), QStringLiteral("Light")}, mainPanel);
    background->changed = [this](int index) {
        seeds.light = index == 1;
        choiceMoved(true);
    };
    column->addWidget(background);
    const auto slider = [this, column](const QString& label) {
        column->addWidget(new QLabel(label, mainPanel));
        auto* s = new GradientSlider(mainPanel);
        column->addWidget(s);
        return s;
    };
    tintSlider = slider(QStringLiteral("Tint"));
    tintSlider->stops = [this] { return tintHueGradient(seeds); };
    tintSlider->changed = [this](double v, bool final) {
        seeds.tint = std::round(v * 360.0);
        choiceMoved(final);
    };
    tintStrengthSlider = slider(QStringLiteral("Tint strength"));
    tintStrengthSlider->changed = [this](double v, bool final) {
        seeds.tintStrength = v * 0.06;
        choiceMoved(final);
    };
    brightnessSlider = slider(QStringLiteral("Brightness"));
    brightnessSlider->changed = [this](double v, bool final) {
        seeds.brightness = (v - 0.5) * 0.2;
        choiceMoved(final);
    };
    contrastSlider = slider(QStringLiteral("Contrast"));
    contrastSlider->changed = [this](double v, bool final) { onContrastChanged(v, final); };
    accentHueSlider = slider(QStringLiteral("Colour"));
    accentHueSlider->stops = [this] { return accentHueGradient(); };
    accentHueSlider->changed = [this](double v, bool final) {
        seeds.accentHue = std::round(v * 360.0);
        choiceMoved(final);
    };
    accentStrengthSlider = slider(QStringLiteral("Strength"));
    accentStrengthSlider->stops = [this] { return accentStrengthGradient(); };
    accentStrengthSlider->changed = [this](double v, bool final) { onAccentStrengthChanged(v, final); };
    readLine = new ClickLine(34, mainPanel);
    readLine->clicked = [this] { showReadabilityProblem(); };
    column->addWidget(readLine);
    listToggle = new ClickLine(46, mainPanel);
    listToggle->text = QStringLiteral("Every colour");
    listToggle->clicked = [this] { toggleColourList(); };
    column->addWidget(listToggle);
    statusLabel = new QLabel(mainPanel);
    column->addWidget(statusLabel);
    column->addStretch(1);
    syncControls();
}

void ThemeEditorDialog::syncControls()
{
    if (tintSlider) {
        tintSlider->value = seeds.tint / 360.0;
        tintStrengthSlider->value = std::clamp(seeds.tintStrength / 0.06, 0.0, 1.0);
        brightnessSlider->value = std::clamp(seeds.brightness / 0.2 + 0.5, 0.0, 1.0);
        contrastSlider->value = std::clamp((seeds.contrast - 0.7) / 0.6, 0.0, 1.0);
        accentHueSlider->value = seeds.accentHue / 360.0;
        accentStrengthSlider->value = std::clamp((seeds.accentStrength - 0.3) / 1.3, 0.0, 1.0);
        background->current = seeds.light ? 1 : 0;
        for (QWidget* w : {static_cast<QWidget*>(tintSlider), static_cast<QWidget*>(tintStrengthSlider),
                           static_cast<QWidget*>(brightnessSlider), static_cast<QWidget*>(contrastSlider),
                           static_cast<QWidget*>(accentHueSlider), static_cast<QWidget*>(accentStrengthSlider),
                           static_cast<QWidget*>(background)})
            w->update();
    }
}

void ThemeEditorDialog::choiceMoved(bool final)
{
    untouched = false;
    changed = true;
    rebuildAndApply(final ? 2 : 0);
}

void ThemeEditorDialog::onContrastChanged(double value, bool final)
{
    seeds.contrast = value * (1.3 - 0.7) + 0.7;
    choiceMoved(final);
}

void ThemeEditorDialog::onAccentStrengthChanged(double value, bool final)
{
    seeds.accentStrength = value * 1.3 + 0.3;
    choiceMoved(final);
}

QList<QColor> ThemeEditorDialog::accentStrengthGradient() const
{
    return {oklchColor(0.72, 0.02, seeds.accentHue, 255), oklchColor(0.72, 0.18, seeds.accentHue, 255)};
}

QList<QColor> ThemeEditorDialog::accentHueGradient() const
{
    QList<QColor> stops;
    for (int i = 0; i <= 24; ++i)
        stops << oklchColor(0.72, 0.15, i * 360.0 / 24, 255);
    return stops;
}

ThemePalette ThemeEditorDialog::composePalette() const
{
    ThemePalette out;
    const auto setRole = [](ThemePalette& p, const QByteArray& role, const QColor& c) {
        const int i = paletteRoleIndex(QString::fromLatin1(role));
        if (i >= 0)
            p.colors[i] = c;
    };
    if (untouched) {
        out = startPalette;
        bool all = true;
        for (auto it = handChangedAtOpen.cbegin(); it != handChangedAtOpen.cend(); ++it)
            all = all && handChanged.contains(it.key());
        if (!all) {
            const ThemePalette derived = derivePalette(referencePalette, seeds, startPalette.trackColors);
            for (auto it = handChangedAtOpen.cbegin(); it != handChangedAtOpen.cend(); ++it)
                if (!handChanged.contains(it.key())) {
                    const int i = paletteRoleIndex(QString::fromLatin1(it.key()));
                    if (i >= 0)
                        out.colors[i] = derived.colors[i];
                }
        }
    } else {
        out = derivePalette(referencePalette, seeds, startPalette.trackColors);
        out.wallpaperImage = startPalette.wallpaperImage;
        out.wallpaperStrength = startPalette.wallpaperStrength;
        out.wallpaperBlur = startPalette.wallpaperBlur;
        out.wallpaperTile = startPalette.wallpaperTile;
    }
    for (auto it = handChanged.cbegin(); it != handChanged.cend(); ++it)
        setRole(out, it.key(), it.value());
    return out;
}

void ThemeEditorDialog::applyEdits(bool final)
{
    // A name typed but not yet confirmed counts as an edit.
    if (nameField && !nameField->text().trimmed().isEmpty() && nameField->text().trimmed() != themeName)
        renameTheme(nameField->text());
    if (final && (changed || !untouched)) {
        currentPalette() = editedPalette;
        theme::currentThemeName() = themeName;
        if (setup.apply)
            setup.apply(2);
    }
}

void ThemeEditorDialog::rebuildAndApply(int level)
{
    editedPalette = composePalette();
    currentPalette() = editedPalette;
    theme::currentThemeName() = themeName;
    if (level != 0) {
        if (setup.apply)
            setup.apply(level);
    } else if (repaintTimer.isActive()) {
        repaintPending = true;
    } else {
        if (setup.apply)
            setup.apply(0);
        repaintTimer.start(16);
    }
    refreshColourList();
    if (changed) {
        if (statusLabel)
            statusLabel->setText(QStringLiteral("Saving..."));
        saveTimer.start(500);
    }
}

void ThemeEditorDialog::refreshColourList()
{
    for (ColourRow* r : rows) {
        const int i = paletteRoleIndex(QString::fromLatin1(r->role));
        r->colour = i >= 0 ? editedPalette.colors[i] : QColor();
        r->handChanged = handChanged.contains(r->role);
        r->update();
    }
    if (readLine) {
        const auto problem = themecheck::contrastWarnings(editedPalette);
        readLine->text = problem ? problem->message : QStringLiteral("Everything is easy to read");
        readLine->action = problem ? QStringLiteral("Show it") : QString();
        readLine->update();
    }
}

void ThemeEditorDialog::setListOpen(bool open)
{
    if (listPanel->isHidden() != open)
        return;
    applyEdits(false);
    listPanel->setVisible(open);
    listDivider->setVisible(open);
    const QRect g = geometry();
    if (open) {
        int left = g.left() - 471;
        const QScreen* s = screen();
        const bool crosses = s && left < s->availableGeometry().left();
        setFixedWidth(941);
        if (!crosses)
            move(pos().x() - 471, pos().y());
    } else {
        setFixedWidth(470);
        move(pos().x() + 471, pos().y());
    }
    refreshColourList();
}

void ThemeEditorDialog::toggleColourList()
{
    setListOpen(listPanel->isHidden());
}

void ThemeEditorDialog::lightUpRole(const QByteArray& role)
{
    const int i = paletteRoleIndex(QString::fromLatin1(role));
    if (i < 0)
        return;
    const QColor own = editedPalette.colors[i];
    const Oklch c = toOklch(own);
    double d = std::fabs(c.h - 340.0);
    d = std::min(d, 360.0 - d);
    QColor signal = c.c > 0.08 && d <= 45 ? QColor(34, 227, 255) : QColor(255, 43, 214);
    if (own.alpha() < 255)
        signal.setAlpha(std::max(own.alpha(), 160));
    ThemePalette lit = editedPalette;
    lit.colors[i] = signal;
    currentPalette() = lit;
    if (setup.apply)
        setup.apply(1);
    litRole = role;
    for (ColourRow* r : rows)
        if (r->role == role) {
            r->highlighted = true;
            r->update();
        }
}

void ThemeEditorDialog::setHandColour(const QByteArray& role, const QColor& colour)
{
    handChanged.insert(role, colour);
    changed = true;
    rebuildAndApply(2);
}

void ThemeEditorDialog::loadSeeds()
{
    const QJsonObject block = setup.editorBlock;
    handChanged.clear();
    handChangedAtOpen.clear();
    if (!readThemeSeeds(block.value(QStringLiteral("seeds")).toObject(), seeds))
        seeds = deriveSeeds(referencePalette, startPalette);
    for (const QJsonValue& v : block.value(QStringLiteral("handChanged")).toArray()) {
        const int i = paletteRoleIndex(v.toString());
        if (i >= 0) {
            handChangedAtOpen.insert(v.toString().toLatin1(), startPalette.colors[i]);
            handChanged.insert(v.toString().toLatin1(), startPalette.colors[i]);
        }
    }
    untouched = true;
}

void ThemeEditorDialog::save()
{
    if (!changed || !setup.save || !litRole.isEmpty())
        return;
    QJsonArray hand;
    QStringList names = QStringList();
    for (auto it = handChanged.cbegin(); it != handChanged.cend(); ++it)
        names << QString::fromLatin1(it.key());
    names.sort();
    for (const QString& n : names)
        hand.append(n);
    QJsonObject block {{QStringLiteral("seeds"), themeSeedsToJson(seeds)}, {QStringLiteral("handChanged"), hand}};
    QString error;
    const bool ok = setup.save(themeName, editedPalette, block, &error);
    if (ok)
        changed = false;
    if (statusLabel)
        statusLabel->setText(ok ? QStringLiteral("Saved")
                                : QStringLiteral("Not saved: %1").arg(error.isEmpty() ? QStringLiteral("unknown error") : error));
}

void ThemeEditorDialog::finishSession()
{
    if (sessionFinished)
        return;
    sessionFinished = true;
    for (QTimer* t : {&saveTimer, &repaintTimer, &hoverTimer, &highlightTimer})
        t->stop();
    applyEdits(true);
    if (changed)
        save();
}

void ThemeEditorDialog::done(int result)
{
    finishSession();
    QDialog::done(result);
}

void ThemeEditorDialog::closeEvent(QCloseEvent* event)
{
    finishSession();
    QDialog::closeEvent(event);
}

void ThemeEditorDialog::undoAll()
{
    applyEdits(false);
    saveTimer.stop();
    changed = false;
    if (setup.undoAll)
        setup.undoAll();
}

void ThemeEditorDialog::resetToCurrentLook(const ThemeEditorSetup& next)
{
    saveTimer.stop();
    startPalette = currentPalette();
    setup.name = next.name;
    setup.editorBlock = next.editorBlock;
    setup.inPlace = next.inPlace;
    themeName = next.name.isEmpty() ? theme::currentThemeName() : next.name;
    loadSeeds();
    editedPalette = startPalette;
    changed = false;
    if (nameField)
        nameField->setText(themeName);
    syncControls();
    refreshColourList();
}

void ThemeEditorDialog::shareNow()
{
    saveTimer.stop();
    if (changed)
        save();
    if (setup.share)
        setup.share(themeName);
}

void ThemeEditorDialog::onSaveTimer()
{
    save();
}

void ThemeEditorDialog::onRepaintTimer()
{
    if (!repaintPending)
        return;
    repaintPending = false;
    if (setup.apply)
        setup.apply(0);
    repaintTimer.start(16);
}

void ThemeEditorDialog::onHoverTimer()
{
    if (!pendingLitRole.isEmpty())
        lightUpRole(pendingLitRole);
}

void ThemeEditorDialog::onHighlightTimer()
{
    for (ColourRow* r : rows)
        if (r->highlighted) {
            r->highlighted = false;
            r->update();
        }
}

void ThemeEditorDialog::showReadabilityProblem()
{
    const auto problem = themecheck::contrastWarnings(editedPalette);
    if (!problem)
        return;
    setListOpen(true);
    listSearch->clear();
    const QByteArray target = paletteRoleTable()[static_cast<int>(problem->text)].name;
    for (ColourRow* r : rows) {
        const bool on = r->role == target;
        if (on != r->highlighted) {
            r->highlighted = on;
            r->update();
        }
        if (on)
            QTimer::singleShot(0, this, [this, r] { listScroll->ensureWidgetVisible(r, 0, 80); });
    }
    highlightTimer.start(3000);
}

void ThemeEditorDialog::renameTheme(const QString& text)
{
    const QString name = text.trimmed();
    if (name.isEmpty()) {
        nameField->setText(themeName);
        return;
    }
    if (name == themeName)
        return;
    themeName = name;
    if (nameField && nameField->text() != name)
        nameField->setText(name);
    currentPalette() = editedPalette;
    theme::currentThemeName() = name;
    changed = true;
    if (statusLabel)
        statusLabel->setText(QStringLiteral("Saving...").toHtmlEscaped());
    saveTimer.start(500);
}

void ThemeEditorDialog::runSelfCheck(QJsonObject& report, const QString& folder,
                                     const std::function<void(const QString&)>& windowPicture,
                                     const std::function<QJsonObject()>& state)
{
    const auto grab = [this, &folder](const QString& name) { this->grab().save(folder + name); };
    const auto picture = [&](const QString& name) {
        if (windowPicture)
            windowPicture(folder + name);
    };
    const auto colour = [](PaletteRole r) { return hexName(currentPalette()[r]); };
    settleFor(100);
    grab(QStringLiteral("/editor_open.png"));
    report.insert(QStringLiteral("openingName"), themeName);
    report.insert(QStringLiteral("openingPanel"), colour(PaletteRole::panelBg));
    report.insert(QStringLiteral("openingAccent"), colour(PaletteRole::accent));
    if (presetChips.size() >= 3)
        clickAt(presetChips[2], QPoint(30, 20));
    settleFor(50);
    report.insert(QStringLiteral("afterPresetPanel"), colour(PaletteRole::panelBg));
    report.insert(QStringLiteral("presetSelected"), presetChips.size() >= 3 && seeds.tint == 268);
    {
        const int w = tintSlider->width();
        dragAcross(tintSlider, QPoint(w * 74 / 100, 11), QPoint(w * 8 / 100, 11));
        const int a = accentHueSlider->width();
        dragAcross(accentHueSlider, QPoint(a * 79 / 100, 11), QPoint(a * 96 / 100, 11));
    }
    settleFor(50);
    report.insert(QStringLiteral("afterDragTint"), seeds.tint);
    report.insert(QStringLiteral("afterDragAccentHue"), seeds.accentHue);
    report.insert(QStringLiteral("afterDragPanel"), colour(PaletteRole::panelBg));
    report.insert(QStringLiteral("afterDragAccent"), colour(PaletteRole::accent));
    report.insert(QStringLiteral("muteKept"), currentPalette()[PaletteRole::muteFill] == referencePalette[PaletteRole::muteFill]);
    grab(QStringLiteral("/editor_moved.png"));
    picture(QStringLiteral("/app_moved.png"));
    settleFor(800);
    if (state)
        report.insert(QStringLiteral("saved"), state());
    report.insert(QStringLiteral("statusAfterSave"), statusLabel ? statusLabel->text() : QString());
    clickAt(background, QPoint(background->width() - 20, 14));
    settleFor(50);
    report.insert(QStringLiteral("lightWorkspace"), colour(PaletteRole::workspaceBg));
    grab(QStringLiteral("/editor_light.png"));
    picture(QStringLiteral("/app_light.png"));
    clickAt(background, QPoint(20, 14));
    settleFor(50);
    const int before = width();
    clickAt(listToggle, QPoint(40, 20));
    settleFor(80);
    report.insert(QStringLiteral("listOpened"), listPanel->isVisible());
    report.insert(QStringLiteral("widthGrewBy"), width() - before);
    grab(QStringLiteral("/editor_list.png"));
    ColourRow* grid = nullptr;
    ColourRow* muted = nullptr;
    for (ColourRow* r : rows) {
        if (r->role == "gridBar")
            grid = r;
        if (r->role == "textMuted")
            muted = r;
    }
    if (grid) {
        listScroll->ensureWidgetVisible(grid, 50, 50);
        settleFor(30);
        const QColor was = currentPalette()[PaletteRole::gridBar];
        picture(QStringLiteral("/app_before_lit.png"));
        QEnterEvent enter(QPointF(20, 10), QPointF(20, 10), grid->mapToGlobal(QPointF(20, 10)));
        QApplication::sendEvent(grid, &enter);
        settleFor(370);
        const QColor lit = currentPalette()[PaletteRole::gridBar];
        report.insert(QStringLiteral("litColour"), hexName(lit));
        report.insert(QStringLiteral("litDiffers"), lit != was);
        grab(QStringLiteral("/editor_list_lit.png"));
        picture(QStringLiteral("/app_lit.png"));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(grid, &leave);
        settleFor(50);
        report.insert(QStringLiteral("unlitBack"), currentPalette()[PaletteRole::gridBar] == was);
    }
    handChanged.insert("textMuted", editedPalette[PaletteRole::panelBg].lighter(118));
    changed = true;
    rebuildAndApply(2);
    settleFor(30);
    const auto problem = themecheck::contrastWarnings(editedPalette);
    report.insert(QStringLiteral("readabilityProblem"), problem ? problem->message : QString());
    setListOpen(false);
    clickAt(readLine, QPoint(readLine->width() - 40, readLine->height() / 2));
    settleFor(80);
    report.insert(QStringLiteral("showItOpenedList"), listPanel->isVisible());
    grab(QStringLiteral("/editor_readability.png"));
    if (muted) {
        clickAt(muted, QPoint(muted->width() - 18, muted->height() / 2));
        settleFor(50);
        report.insert(QStringLiteral("handResetByArrow"), !handChanged.contains("textMuted"));
    }
    report.insert(QStringLiteral("readabilityAfterReset"), !themecheck::contrastWarnings(editedPalette).has_value());
    saveTimer.stop();
    if (changed)
        save();
    applyEdits(false);
    saveTimer.stop();
    changed = false;
    if (setup.undoAll)
        setup.undoAll();
    settleFor(100);
    report.insert(QStringLiteral("afterUndoPanel"), colour(PaletteRole::panelBg));
    report.insert(QStringLiteral("afterUndoAccent"), colour(PaletteRole::accent));
    report.insert(QStringLiteral("undoRestored"),
                  report.value(QStringLiteral("openingPanel")) == report.value(QStringLiteral("afterUndoPanel"))
                      && report.value(QStringLiteral("openingAccent")) == report.value(QStringLiteral("afterUndoAccent")));
    if (state)
        report.insert(QStringLiteral("afterUndo"), state());
    grab(QStringLiteral("/editor_after_undo.png"));
}

} // namespace themeeditor
