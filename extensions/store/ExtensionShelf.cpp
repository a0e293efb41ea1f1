#include "extensions/store/ExtensionShelf.h"

#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"

#include <QCryptographicHash>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kNote = QStringLiteral("color: ${textMuted}; font-size: 11px; background: transparent; border: none;");

void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            clearLayout(inner);
        }
        delete item;
    }
}

} // namespace

namespace soundpacks {

void placeholderColors(const QString& name, QColor& first, QColor& second)
{
    const QByteArray digest = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1);
    const double hue = quint8(digest[0]) / 255.0;
    const double shift = 0.08 + quint8(digest[1]) / 255.0 * 0.17;
    first = QColor::fromHsvF(hue, 0.55, 0.62);
    second = QColor::fromHsvF(std::fmod(hue + shift, 1.0), 0.6, 0.38);
}

} // namespace soundpacks

namespace extshelf {

Card::Card(const extcat::Entry& e, QWidget* parent)
    : QWidget(parent)
    , entry(e)
{
    setAttribute(Qt::WA_Hover);
    setFixedHeight(142);
    setMinimumWidth(150);
}

void Card::paintEvent(QPaintEvent*)
{
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(r, 6, 6);
    p.fillPath(shape, underMouse() && (state == 0 || state == 2) ? pal[PaletteRole::hoverBg] : pal[PaletteRole::panelBgAlt]);
    p.save();
    p.setClipPath(shape);
    const QRectF picture(r.left(), r.top(), r.width(), 70);
    if (!thumbnail.isNull()) {
        const QImage scaled = thumbnail.scaled(picture.size().toSize(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        p.drawImage(picture, scaled,
                    QRectF((scaled.width() - picture.width()) / 2, (scaled.height() - picture.height()) / 2,
                           picture.width(), picture.height()));
    } else {
        QLinearGradient g(picture.topLeft(), picture.bottomRight());
        g.setColorAt(0, placeholder1);
        g.setColorAt(1, placeholder2);
        p.fillRect(picture, g);
        p.setPen(QColor(255, 255, 255, 210));
        QFont initial = font();
        initial.setPixelSize(26);
        initial.setBold(true);
        p.setFont(initial);
        p.drawText(picture, Qt::AlignCenter, entry.name.left(1).toUpper());
    }
    p.restore();
    QFont f = font();
    f.setPixelSize(12);
    f.setBold(true);
    p.setFont(f);
    p.setPen(pal[PaletteRole::textBright]);
    const QRectF text = r.adjusted(8, 76, -8, -6);
    p.drawText(text, Qt::AlignLeft | Qt::AlignTop, p.fontMetrics().elidedText(entry.name, Qt::ElideRight, int(text.width())));
    f.setBold(false);
    f.setPixelSize(10);
    p.setFont(f);
    p.setPen(pal[PaletteRole::textMuted]);
    const QRectF blurb = text.adjusted(0, 17, 0, -16);
    p.drawText(blurb, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, entry.blurb);
    static const char* const labels[] = { "Get", "Installed", "Update", "Needs a newer Morvellan" };
    const QString label = QString::fromLatin1(labels[std::clamp(state, 0, 3)]);
    p.setPen(state == 0 || state == 2 ? pal[PaletteRole::accent] : pal[PaletteRole::textMuted]);
    p.drawText(text, Qt::AlignLeft | Qt::AlignBottom, label);
    if (progress >= 0.0) {
        const QRectF bar(r.left() + 8, r.bottom() - 4, (r.width() - 16), 3);
        p.fillRect(bar, pal[PaletteRole::trackMeterWell]);
        p.fillRect(QRectF(bar.left(), bar.top(), bar.width() * std::clamp(progress, 0.0, 1.0), bar.height()),
                   pal[PaletteRole::accent]);
    }
}

void Card::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick)
        onClick();
}

void applyCardState(Card* card, const Packages::PackageList& packages)
{
    card->state = card->entry.installState(packages);
    card->setCursor(card->state == 0 || card->state == 2 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    card->update();
}

Shelf::Shelf(extstore::Store* s, QWidget* parent)
    : QWidget(parent)
    , store(s)
    , cards(new QHash<QString, QPointer<Card>>)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* intro = new QLabel(QStringLiteral("Extensions made for Morvellan. Reviewed ones have been read line by line by "
                                            "us; Community ones come straight from their makers on GitHub. Everything "
                                            "that runs code asks first."),
                             this);
    intro->setWordWrap(true);
    applyThemeTemplate(intro, kNote);
    layout->addWidget(intro);

    auto* storeButton = new QPushButton(QStringLiteral("Open the Store"), this);
    storeButton->setCursor(Qt::PointingHandCursor);
    storeButton->setFocusPolicy(Qt::NoFocus);
    applyThemeTemplate(storeButton, QStringLiteral("QPushButton { background-color: ${accent}; color: ${textOnAccent}; "
                                                   "border: none; border-radius: 4px; padding: 6px 12px; font-size: "
                                                   "11px; }QPushButton:hover { background-color: ${accentBright}; }"));
    connect(storeButton, &QPushButton::clicked, this, [this] {
        if (openStore)
            openStore();
    });
    layout->addWidget(storeButton);

    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("Row"));
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(6);
    linkEdit = new QLineEdit(row);
    linkEdit->setPlaceholderText(QStringLiteral("Install from a link: owner/repo or a GitHub release"));
    linkEdit->setClearButtonEnabled(true);
    linkEdit->setFocusPolicy(Qt::ClickFocus);
    applyThemeTemplate(linkEdit, QStringLiteral("QLineEdit { background: ${panelBgAlt}; color: ${textBright}; border: "
                                                "1px solid ${border};  border-radius: 4px; padding: 5px 8px; font-size: "
                                                "11px; }QLineEdit:focus { border-color: ${accent}; }"));
    rowLayout->addWidget(linkEdit, 1);
    installButton = new QPushButton(QStringLiteral("Install"), row);
    installButton->setCursor(Qt::PointingHandCursor);
    installButton->setFocusPolicy(Qt::NoFocus);
    applyThemeTemplate(installButton,
                       QStringLiteral("QPushButton { background-color: transparent; color: ${accent}; border: 1px solid "
                                      "${accentDim}; border-radius: 4px; padding: 5px 12px; font-size: 11px; "
                                      "}QPushButton:hover { background-color: ${hoverBg}; color: ${accentBright}; "
                                      "border-color: ${accent}; }QPushButton:disabled { color: ${textMuted}; "
                                      "border-color: ${border}; }"));
    rowLayout->addWidget(installButton, 0);
    connect(installButton, &QPushButton::clicked, this, [this] { installLink(); });
    connect(linkEdit, &QLineEdit::returnPressed, this, [this] { installLink(); });
    layout->addWidget(row);

    statusLabel = new QLabel(this);
    statusLabel->setWordWrap(true);
    statusLabel->hide();
    layout->addWidget(statusLabel);

    sectionsContainer = new QWidget(this);
    sectionsContainer->setObjectName(QStringLiteral("Row"));
    sectionsLayout = new QVBoxLayout(sectionsContainer);
    sectionsLayout->setContentsMargins(0, 0, 0, 0);
    sectionsLayout->setSpacing(8);
    layout->addWidget(sectionsContainer);
    rebuild();
}

Shelf::~Shelf()
{
    cards.reset();
    openStore = nullptr;
}

void Shelf::installLink()
{
    if (store && !linkEdit->text().trimmed().isEmpty())
        extstore::fetchGithubRelease(*store, linkEdit->text());
}

void Shelf::addNote(const QString& text, const QString& tip)
{
    auto* note = new QLabel(text, sectionsContainer);
    note->setWordWrap(true);
    note->setToolTip(tip);
    applyThemeTemplate(note, kNote);
    sectionsLayout->addWidget(note);
}

void Shelf::rebuild()
{
    cards.reset(new QHash<QString, QPointer<Card>>);
    clearLayout(sectionsLayout);
    if (!store)
        return;
    if (!store->loaded) {
        addNote(QStringLiteral("Asking for the list..."));
        return;
    }
    if (!store->error.isEmpty()) {
        addNote(QStringLiteral("The list could not be loaded: %1.").arg(store->error), store->errorDetail);
        auto* retry = new QPushButton(QStringLiteral("Try Again"), sectionsContainer);
        retry->setCursor(Qt::PointingHandCursor);
        retry->setFocusPolicy(Qt::NoFocus);
        applyThemeTemplate(retry, QStringLiteral("QPushButton { background: transparent; color: ${accent}; border: 1px "
                                                 "solid ${accentDim}; border-radius: 4px; padding: 4px 10px; font-size: "
                                                 "11px; }QPushButton:hover { background: ${hoverBg}; border-color: "
                                                 "${accent}; }"));
        QPointer<Shelf> self(this);
        connect(retry, &QPushButton::clicked, this, [self] {
            if (!self || !self->store)
                return;
            self->store->fetchList(true);
            if (self)
                self->rebuild();
        });
        sectionsLayout->addWidget(retry, 0, Qt::AlignLeft);
        return;
    }
    QList<extcat::Entry> reviewed, community;
    for (const extcat::Entry& e : std::as_const(store->entries))
        (e.tier == 0 ? reviewed : community).append(e);
    const Packages::PackageList packages = scanPackages();
    if (reviewed.isEmpty() && community.isEmpty()) {
        addNote(QStringLiteral("Nothing on the shelf yet."));
        return;
    }
    addSection(QStringLiteral("Reviewed"), QStringLiteral("read line by line by us"), reviewed, packages);
    addSection(QStringLiteral("Community"), QStringLiteral("from their makers on GitHub"), community, packages);
}

void Shelf::addSection(const QString& title, const QString& subtitle, const QList<extcat::Entry>& entries,
                       const Packages::PackageList& packages)
{
    if (entries.isEmpty())
        return;
    auto* header = new QWidget(sectionsContainer);
    header->setObjectName(QStringLiteral("Row"));
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(2, 8, 2, 0);
    auto* titleLabel = new QLabel(title, header);
    applyThemeTemplate(titleLabel,
                       QStringLiteral("color: ${textStandard}; font-size: 13px; background: transparent; border: none;"));
    headerLayout->addWidget(titleLabel);
    headerLayout->addSpacing(6);
    auto* subtitleLabel = new QLabel(subtitle, header);
    applyThemeTemplate(subtitleLabel, kNote);
    headerLayout->addWidget(subtitleLabel, 1);

    auto* grid = new QGridLayout;
    grid->setSpacing(8);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    for (int i = 0; i < entries.size(); ++i) {
        const extcat::Entry& e = entries[i];
        auto* card = new Card(e, sectionsContainer);
        soundpacks::placeholderColors(e.name, card->placeholder1, card->placeholder2);
        if (!e.thumbnail.isEmpty())
            card->thumbnail = QImage::fromData(e.thumbnail);
        card->setToolTip(extstore::describeEntry(e));
        applyCardState(card, packages);
        if (store && e.id == store->currentId)
            card->progress = 0.0;
        QPointer<Shelf> self(this);
        card->onClick = [self, e] {
            if (self && self->store)
                extstore::downloadEntry(*self->store, e);
        };
        cards->insert(e.id, card);
        grid->addWidget(card, i / 2, i % 2);
    }
    sectionsLayout->addWidget(header);
    sectionsLayout->addLayout(grid);
}

void Shelf::setStatus(const QString& text, bool warning)
{
    statusLabel->setText(text);
    applyThemeTemplate(statusLabel, warning ? QStringLiteral("color: ${warning}; font-size: 11px; background: "
                                                             "transparent; border: none;")
                                            : QStringLiteral("color: ${textStandard}; font-size: 11px; background: "
                                                             "transparent; border: none;"));
    statusLabel->setVisible(!text.isEmpty());
}

void Shelf::refreshCardStates()
{
    const Packages::PackageList packages = scanPackages();
    for (const QPointer<Card>& card : std::as_const(*cards))
        if (card)
            applyCardState(card, packages);
}

void Shelf::listChanged()
{
    rebuild();
}

void Shelf::downloadProgress(const QString& id, double fraction)
{
    if (id == QLatin1String("link")) {
        setStatus(QStringLiteral("Getting it from GitHub... %1%").arg(int(fraction * 100)), false);
        installButton->setEnabled(false);
        return;
    }
    if (Card* card = cards->value(id)) {
        card->progress = fraction;
        card->update();
    }
}

void Shelf::installFinished(const QString& id, const extstore::Outcome& outcome)
{
    installButton->setEnabled(true);
    if (Card* card = cards->value(id)) {
        card->progress = -1.0;
        card->update();
    }
    const QString display = outcome.name.isEmpty() ? id : outcome.name;
    if (outcome.declined)
        setStatus(QStringLiteral("%1 was not installed.").arg(display), false);
    else if (outcome.installed && outcome.scriptError.isEmpty())
        setStatus(outcome.updated ? QStringLiteral("%1 is updated.").arg(display)
                                  : QStringLiteral("%1 is installed. Settings > Packages has its switches.").arg(display),
                  false);
    else if (outcome.installed)
        setStatus(QStringLiteral("%1 is installed, but its script did not start: %2").arg(display, outcome.scriptError),
                  true);
    else
        setStatus(QStringLiteral("Not installed: %1").arg(outcome.error), true);
    if (outcome.installed && id == QLatin1String("link"))
        linkEdit->clear();
    refreshCardStates();
}

} // namespace extshelf
