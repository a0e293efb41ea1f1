/*
 * Shows the plug-ins a project could not load and lets the user search for them, copy the list or
 * point to their files. The constructor merges the input into entries and builds one row for each.
 * The entries, the located files and the row notes share one index, which the Locate buttons carry
 * into locate(). A pick is only remembered and shown in its row. The relocation callback gets all
 * picks together, after OK has closed the dialog.
 */
#include "ui/plugins/MissingPluginsDialog.h"

#include "plugins/scan/PluginNames.h"
#include "ui/theme/ThemeTemplate.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace missingplugins {

namespace {

// The # selectors match the object names set below, so both must change together. The two state
// rules follow the "state" property of a row's note; a note in the state "missing" has no rule of
// its own and keeps the muted colour.
const char* const kStyle = R"(
QDialog { background: ${panelBg}; }
QLabel { background: transparent; }
QLabel#MissingTitle { color: ${textBright}; font-size: 15px; font-weight: 600; }
QLabel#MissingSub { color: ${textSecondary}; font-size: 12px; }
QLabel#MissingHint { color: ${textMuted}; font-size: 11px; }
QScrollArea#MissingScroll, QWidget#MissingBody { background: ${surfaceRaised}; }
QScrollArea#MissingScroll { border: 1px solid ${border}; border-radius: ${radius.control|8px}; }
QWidget#MissingRow { background: transparent; }
QFrame#MissingDivider { background: ${border}; border: none; }
QPushButton#MissingName { color: ${accent}; background: transparent; border: none; padding: 0px; font-size: 13px; font-weight: 600; text-align: left; }
QPushButton#MissingName:hover { color: ${accentBright}; text-decoration: underline; }
QPushButton#MissingName:focus { text-decoration: underline; outline: none; }
QLabel#MissingNamePlain { color: ${textBright}; font-size: 13px; font-weight: 600; }
QLabel#MissingTag { color: ${textSecondary}; font-size: 12px; }
QLabel#MissingCount { color: ${textMuted}; font-size: 11px; }
QLabel#MissingWhy { color: ${textMuted}; font-size: 11px; }
QLabel#MissingWhy[state="located"] { color: ${textBright}; }
QLabel#MissingWhy[state="bad"] { color: ${danger}; }
QPushButton#MissingLocate { background: transparent; color: ${textSecondary}; border: 1px solid ${border}; border-radius: ${radius.control|8px}; padding: 3px 12px; font-size: 11px; min-width: 52px; }
QPushButton#MissingLocate:hover { color: ${textBright}; border-color: ${borderActive}; }
QPushButton#MissingPrimary { background: ${accent}; color: ${textOnAccent}; border: none; border-radius: ${radius.control|8px}; padding: 6px 20px; font-size: 12px; font-weight: 600; }
QPushButton#MissingPrimary:hover { background: ${accentBright}; }
QPushButton#MissingPrimary:pressed { background: ${accentDim}; }
QPushButton#MissingSecondary { background: transparent; color: ${textSecondary}; border: 1px solid ${border}; border-radius: ${radius.control|8px}; padding: 6px 14px; font-size: 12px; }
QPushButton#MissingSecondary:hover { color: ${textBright}; border-color: ${borderActive}; }
)";

// Any search page does; only the query item "q" is fixed.
const char* const kSearchPage = "https://duckduckgo.com/";

// Hands the same button back, so creation and setup fit in one expression.
QPushButton* pointing(QPushButton* button, const char* objectName)
{
    button->setObjectName(QLatin1String(objectName));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// Returns a reference to the one stored function, so assigning to it replaces the file picker for
// every dialog. A replacement must return an empty string for a cancelled pick, as locate()
// expects.
std::function<QString(QWidget*, const QString&, const QString&, const QString&)>& Dialog::fileDialog()
{
    static std::function<QString(QWidget*, const QString&, const QString&, const QString&)> f =
        [](QWidget* parent, const QString& title, const QString& folder, const QString& filter) {
            return QFileDialog::getOpenFileName(parent, title, folder, filter);
        };
    return f;
}

// Replaceable in the same way as fileDialog(). It is looked up at each click, so a change also
// reaches rows that are already built.
std::function<void(const QUrl&)>& Dialog::urlOpener()
{
    static std::function<void(const QUrl&)> f = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return f;
}

// The tag narrows the search to the right format: "Foo" tagged "VST3" gives "Foo VST3", and
// without a tag "Foo plugin".
QString Dialog::searchTerm(const Entry& entry)
{
    return entry.tag.isEmpty() ? entry.name + QStringLiteral(" plugin") : entry.name + QLatin1Char(' ') + entry.tag;
}

QUrl Dialog::searchUrl(const Entry& entry)
{
    QUrl url(QString::fromLatin1(kSearchPage));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("q"), searchTerm(entry));
    url.setQuery(query);
    return url;
}

// Finds the nearest folder that still exists for one of the entry's recorded paths, in their
// order. If no path leads to one, the result is empty and the choice is left to the file picker.
QString Dialog::startFolderFor(const Entry& entry)
{
    for (const QString& path : entry.paths) {
        // Projects may carry Windows paths, whose backslashes are not separators to Qt on other
        // systems.
        QString folder = QFileInfo(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'))).absolutePath();
        // Looks at the file's own folder and up to five above it: for "/a/b/c/x.vst3" it tries
        // "/a/b/c", "/a/b", "/a" and "/".
        for (int up = 0; up <= 5 && !folder.isEmpty(); ++up) {
            const QFileInfo info(folder);
            if (info.exists()) {
                if (info.isDir() && info.isExecutable())
                    return folder;
                // The climb ends at the first level that exists. If that is no folder or cannot be
                // entered, the next recorded path is tried.
                break; // a level that cannot be entered
            }
            const QString parent = QFileInfo(folder).path();
            // A root is its own parent, so going on would only repeat it.
            if (parent == folder)
                break;
            folder = parent;
        }
    }
    return QString();
}

// All counts and indexes refer to the merged entries, not to the input list, which may be longer.
Dialog::Dialog(QWidget* parent, const QList<Entry>& input, RelocationCallback onRelocate)
    : QDialog(parent)
    , entries(mergeNotLoadedEntries(input))
    , relocate(std::move(onRelocate))
{
    // One slot per entry, empty until a fitting file is picked, so an index valid for entries is
    // valid here too.
    for (qsizetype i = 0; i < entries.size(); ++i)
        located << QString();
    const int count = int(entries.size());
    int totalUses = 0;
    bool anyLocatable = false;
    for (const Entry& e : entries) {
        totalUses += e.uses;
        anyLocatable = anyLocatable || e.locatable;
    }

    setWindowTitle(QStringLiteral("Plugins Not Loaded"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(22, 20, 22, 18);
    main->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(36, 36));
    header->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* title = new QLabel(count == 1 ? QStringLiteral("1 plugin in this project could not be loaded")
                                        : QStringLiteral("%1 plugins in this project could not be loaded").arg(count),
                             this);
    title->setObjectName(QStringLiteral("MissingTitle"));
    title->setWordWrap(true);
    QString subText = QStringLiteral("Their parts stay silent for now. Their settings, notes and routing are kept in the "
                                     "project, so saving does not lose them, and they come back when the plugin is "
                                     "installed.");
    // Shown only if some plug-in is used more than once: two entries used 3 and 1 times give "Used
    // 4 times in all."
    if (totalUses > count)
        subText.prepend(QStringLiteral("Used %1 times in all. ").arg(totalUses));
    auto* sub = new QLabel(subText, this);
    sub->setObjectName(QStringLiteral("MissingSub"));
    sub->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(sub);
    header->addLayout(texts, 1);
    main->addLayout(header);

    // Locate is mentioned under the same two conditions that give a row its button: a locatable
    // entry and a callback to receive the result.
    auto* hint = new QLabel(anyLocatable && relocate
                                ? QStringLiteral("Click a name to search the web for it. If it is installed somewhere "
                                                 "else, use Locate to show Morvellan where.")
                                : QStringLiteral("Click a name to search the web for it."),
                            this);
    hint->setObjectName(QStringLiteral("MissingHint"));
    hint->setWordWrap(true);
    main->addWidget(hint);

    scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("MissingScroll"));
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    // Needs no parent, because setWidget() below hands it to the scroll area.
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("MissingBody"));
    bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    // The rows must be made in index order: makeRow() appends to rowNotes, and setRowNote() later
    // finds a label by its entry's index.
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            auto* divider = new QFrame(body);
            divider->setObjectName(QStringLiteral("MissingDivider"));
            divider->setFixedHeight(1);
            bodyLayout->addWidget(divider);
        }
        bodyLayout->addWidget(makeRow(i));
    }
    bodyLayout->addStretch();
    scroll->setWidget(body);
    main->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    copyButton = pointing(new QPushButton(QStringLiteral("Copy List"), this), "MissingSecondary");
    copyButton->setToolTip(QStringLiteral("Copy every missing plugin and the reason, one per line"));
    closeButton = pointing(new QPushButton(QStringLiteral("Close"), this), "MissingSecondary");
    // Hidden while OK does nothing but close. Once a file is located OK loads it, and this button
    // becomes the way out without loading.
    closeButton->hide();
    okButton = pointing(new QPushButton(QStringLiteral("OK"), this), "MissingPrimary");
    okButton->setDefault(true);
    buttons->addWidget(copyButton);
    buttons->addStretch();
    buttons->addWidget(closeButton);
    buttons->addWidget(okButton);
    main->addLayout(buttons);
    connect(copyButton, &QPushButton::clicked, this, &Dialog::copyList);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(okButton, &QPushButton::clicked, this, &Dialog::acceptWithRelocations);

    applyThemeTemplate(this, QString::fromUtf8(kStyle));
    setFixedWidth(560);
    // Otherwise the focus could start on a plug-in's name, which the style underlines when
    // focused.
    okButton->setFocus();
}

// The row comes without a parent; the layout it is added to gives it one. Name, tag, use count and
// Locate button share the first line, with the reason below.
QWidget* Dialog::makeRow(int index)
{
    const Entry& e = entries[index];
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("MissingRow"));
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(4, 8, 8, 8);
    layout->setSpacing(2);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    if (e.searchable) {
        auto* name = pointing(new QPushButton(e.name, row), "MissingName");
        name->setFlat(true);
        name->setToolTip(QStringLiteral("Search the web for \"%1\"").arg(searchTerm(e)));
        const QUrl url = searchUrl(e);
        // The address is captured by value, so the click does not depend on the entry reference,
        // which ends with this call.
        connect(name, &QPushButton::clicked, this, [url] { urlOpener()(url); });
        line->addWidget(name);
    } else {
        auto* name = new QLabel(e.name, row);
        name->setObjectName(QStringLiteral("MissingNamePlain"));
        line->addWidget(name);
    }
    if (!e.tag.isEmpty()) {
        auto* tag = new QLabel(QStringLiteral("(%1)").arg(e.tag), row);
        tag->setObjectName(QStringLiteral("MissingTag"));
        line->addWidget(tag);
    }
    line->addStretch();
    if (e.uses > 1) {
        auto* uses = new QLabel(QStringLiteral("used %1 times").arg(e.uses), row);
        uses->setObjectName(QStringLiteral("MissingCount"));
        line->addWidget(uses);
    }
    if (e.locatable && relocate) {
        auto* button = pointing(new QPushButton(QStringLiteral("Locate..."), row), "MissingLocate");
        button->setToolTip(QStringLiteral("Show Morvellan where this plugin is installed"));
        // The button goes along so that locate() can relabel the one that was clicked.
        connect(button, &QPushButton::clicked, this, [this, index, button] { locate(index, button); });
        line->addWidget(button);
    }
    layout->addLayout(line);
    auto* why = new QLabel(row);
    why->setObjectName(QStringLiteral("MissingWhy"));
    why->setProperty("state", QStringLiteral("missing"));
    why->setToolTip(e.why);
    // The label has no text yet; the first showEvent() fills it in, when the available width is
    // known.
    layout->addWidget(why);
    // Keeps the full reason for that later step. The QPointer turns null if the label is deleted,
    // which the users of this list check.
    rowNotes.append({ QPointer<QLabel>(why), e.why });
    return row;
}

// Cuts from the middle, so a long path keeps its start and its file name, and the tooltip holds
// the whole text. Before the first show the width is not set and the text goes in uncut.
void Dialog::showElided(QLabel* label, const QString& text)
{
    label->setToolTip(text);
    label->setText(elideWidth <= 0 ? text : label->fontMetrics().elidedText(text, Qt::ElideMiddle, elideWidth));
}

void Dialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The measuring is done once, so showing the dialog again keeps notes that locate() has
    // changed.
    if (shownOnce)
        return;
    shownOnce = true;
    // 502 is the fixed width of 560 less the side margins of 44, the row margins of 12 and the
    // frame's 2. The scroll bar's width is always set aside, so the notes fit whether or not it
    // appears: a bar of 14 leaves 488.
    elideWidth = 502 - scroll->verticalScrollBar()->sizeHint().width();
    for (const auto& note : rowNotes)
        if (note.first)
            showElided(note.first, note.second);
    // The notes have just received their text, so the cached layout sizes are dropped before the
    // height is read. The list grows to 350 pixels and scrolls beyond that; the 2 added are its
    // top and bottom border.
    bodyLayout->invalidate();
    const int bodyHeight = std::min(scroll->widget()->sizeHint().height(), 350);
    scroll->setFixedHeight(bodyHeight + 2);
    adjustSize();
}

void Dialog::setRowNote(int row, const QString& state, const QString& text)
{
    if (row < 0 || row >= rowNotes.size() || !rowNotes[row].first)
        return;
    QLabel* label = rowNotes[row].first;
    label->setProperty("state", state);
    // A style sheet does not re-evaluate property selectors when a property changes, so the label
    // is polished again to take the colour of its new state.
    label->style()->unpolish(label);
    label->style()->polish(label);
    showElided(label, text);
}

void Dialog::locate(int row, QPushButton* button)
{
    if (row < 0 || row >= entries.size())
        return;
    const Entry& e = entries[row];
    const QString title =
        e.tag.isEmpty() ? QStringLiteral("Locate %1").arg(e.name) : QStringLiteral("Locate %1 (%2)").arg(e.name, e.tag);
    // A second pick starts in the folder of the first; otherwise the search begins near the
    // recorded paths.
    const QString folder = located[row].isEmpty() ? startFolderFor(e) : QFileInfo(located[row]).absolutePath();
    const QString picked = fileDialog()(this, title, folder, pluginscan::pluginFileFilter(e.tag));
    // Cancelling keeps an earlier pick and its note.
    if (picked.isEmpty())
        return;
    QString chosen = picked;
    // A VST3 bundle's module file stands for its bundle.
    if (e.tag == QLatin1String("VST3") && !chosen.endsWith(QLatin1String(".vst3"), Qt::CaseInsensitive)) {
        // The cut keeps everything up to and including the bundle's suffix: in
        // "/p/Foo.vst3/Contents/MacOS/Foo" the match is at 6, and 11 characters leave
        // "/p/Foo.vst3".
        const qsizetype at = chosen.indexOf(QLatin1String(".vst3/"), 0, Qt::CaseInsensitive);
        if (at >= 0)
            chosen = chosen.left(at + 5);
    }
    if (pluginscan::fileFitsPluginType(chosen, e.tag)) {
        located[row] = chosen;
        setRowNote(row, QStringLiteral("located"),
                   QStringLiteral("Will load from %1").arg(QDir::toNativeSeparators(chosen)));
        if (button)
            button->setText(QStringLiteral("Change..."));
    } else {
        // A file of the wrong type also drops an earlier pick, so the row's note and the count on
        // the OK button agree.
        located[row].clear();
        setRowNote(row, QStringLiteral("bad"),
                   QStringLiteral("That is not a %1 file. Pick the %1 version of this plugin.").arg(e.tag));
    }
    updateButtons();
}

// Derives both buttons from the located list, so it has to run after each change to it. With two
// files located OK reads "Load 2 Located Plugins".
void Dialog::updateButtons()
{
    int n = 0;
    for (const QString& l : located)
        n += l.isEmpty() ? 0 : 1;
    okButton->setText(n == 0   ? QStringLiteral("OK")
                      : n == 1 ? QStringLiteral("Load Located Plugin")
                               : QStringLiteral("Load %1 Located Plugins").arg(n));
    closeButton->setVisible(n > 0);
}

void Dialog::acceptWithRelocations()
{
    QList<Relocation> list;
    // Each located file goes with all recorded paths of its merged entry, so one pick covers every
    // place that used one of them.
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (!located[i].isEmpty())
            list.append({ entries[i].paths, located[i] });
    // The callback and the list are local copies, so nothing after accept() needs the dialog's
    // members, even if closing leads to its deletion. The callback thus runs with the dialog
    // already closed.
    const RelocationCallback callback = relocate;
    accept();
    if (!list.isEmpty() && callback)
        callback(list);
}

// Gives one line per merged entry, such as "Foo (VST3) x2: reason", with the full reason even
// where its row shows it shortened.
void Dialog::copyList()
{
    QStringList lines;
    for (const Entry& e : entries) {
        QString line = e.name;
        if (!e.tag.isEmpty())
            line += QStringLiteral(" (%1)").arg(e.tag);
        if (e.uses > 1)
            line += QStringLiteral(" x%1").arg(e.uses);
        lines << line + QStringLiteral(": ") + e.why;
    }
    QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
    copyButton->setText(QStringLiteral("Copied"));
}

} // namespace missingplugins
