/*
 * Hosts an in-house plug-in's editor widget, or a label when the plug-in has none. The constructor
 * puts the editor into the layout and filters its whole object tree, so that context menus on
 * parameters and dialogs opened from a zoomed editor can be handled here. The mvp methods forward
 * to callbacks set from outside and fall back to a neutral answer when one is missing. Sizing goes
 * through mvpNaturalSize and sizeHint; the first real zoom moves the editor into a graphics view,
 * where it stays.
 */
#include "ui/plugins/StockPluginEditorHost.h"

#include "plugins/mvphost/InHousePluginHost.h"
#include "plugins/vst3/Vst3Logs.h"
#include "ui/theme/ThemeTemplate.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using morvellan::plugins::InHousePluginHost;

std::function<StockPluginEditorHost::ContentStore(const QString&)>& StockPluginEditorHost::contentStoreFor()
{
    // Built on first use and returned by reference, so callers install the lookup by assigning to
    // the result.
    static std::function<ContentStore(const QString&)> lookup;
    return lookup;
}

namespace {

StockPluginEditorHost::ContentStore contentStoreOf(const QString& pack)
{
    const auto& lookup = StockPluginEditorHost::contentStoreFor();
    // Without a lookup the record comes back empty, and the content methods below test each
    // function before calling it.
    return lookup ? lookup(pack) : StockPluginEditorHost::ContentStore();
}

} // namespace

StockPluginEditorHost::StockPluginEditorHost(std::int32_t pluginId, const QString& title, QWidget* parent,
                                             bool floating)
    : QWidget(parent, floating ? Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint : Qt::Window),
      m_id(pluginId), m_floating(floating)
{
    setObjectName(QStringLiteral("StockPluginEditorHost"));
    if (floating)
        setProperty("mvpEditorWindowless", true);
    setWindowTitle(title.isEmpty() ? QStringLiteral("Morvellan Plugin") : title);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_editor = InHousePluginHost::instance().createEditor(pluginId, this);
    if (m_editor) {
        column->addWidget(m_editor);
        // Queued, so close() runs from the event loop after the editor's destruction has finished.
        // Setting the flag first keeps tellClosedOnce() from reporting a closing the plug-in did
        // itself.
        connect(m_editor.data(), &QObject::destroyed, this, [this] {
            m_editorClosed = true; // the plug-in took it away itself
            close();
        }, Qt::QueuedConnection);
        applyThemeTemplate(this, QStringLiteral("QWidget#StockPluginEditorHost { background: ${panelBg}; }"));
        const QSize hint = m_editor->sizeHint();
        // An editor without a usable size hint leaves the window at its default size.
        if (hint.isValid() && hint.width() > 0 && hint.height() > 0)
            resize(hint);
        filterTree(m_editor);
    } else {
        auto* label = new QLabel(QStringLiteral("This plugin has no editor."), this);
        label->setAlignment(Qt::AlignCenter);
        applyThemeTemplate(label, QStringLiteral("QLabel { background: ${panelBg}; color: ${textMuted}; font-size: "
                                                 "13px; padding: 32px; }"));
        column->addWidget(label);
        resize(420, 180);
    }
}

StockPluginEditorHost::~StockPluginEditorHost()
{
    tellClosedOnce();
}

// Reached from both closeEvent and the destructor, so a host deleted without being closed still
// reports; the flag keeps it to one report.
void StockPluginEditorHost::tellClosedOnce()
{
    if (m_editorClosed)
        return;
    m_editorClosed = true;
    InHousePluginHost::instance().editorClosed(m_id);
}

void StockPluginEditorHost::filterTree(QObject* object)
{
    // Qt moves a filter that is already installed instead of adding it twice, so walking a subtree
    // again is harmless.
    object->installEventFilter(this);
    for (QObject* child : object->children())
        filterTree(child);
}

bool StockPluginEditorHost::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    // Widgets the editor creates later come in here and get the filter together with the children
    // they already have.
    case QEvent::ChildAdded:
        if (QObject* child = static_cast<QChildEvent*>(event)->child())
            filterTree(child);
        break;
    case QEvent::Show:
        // With the editor inside a graphics scene, a dialog is centred on the host's real window:
        // a centre of (500, 400) and a dialog of 300 by 200 put its corner at (350, 300).
        if (m_view) {
            auto* dialog = qobject_cast<QDialog*>(watched);
            if (dialog && dialog->isWindow()) {
                const QPoint centre = window()->frameGeometry().center();
                dialog->move(centre - QPoint(dialog->width() / 2, dialog->height() / 2));
            }
        }
        break;
    case QEvent::ContextMenu: {
        if (!parameterMenu || !m_editor)
            break;
        const QPoint global = static_cast<QContextMenuEvent*>(event)->globalPos();
        QWidget* at = m_editor->childAt(m_editor->mapFromGlobal(global));
        if (!at)
            at = m_editor;
        // Climbs from the widget under the pointer to the editor itself, and the nearest one with
        // a parameter id wins. A label inside a knob thus opens the knob's menu. Returning true
        // keeps the editor from showing a menu of its own.
        for (QWidget* w = at; w; w = w == m_editor ? nullptr : w->parentWidget()) {
            const QVariant id = w->property("mvpParamId");
            if (id.isValid()) {
                parameterMenu(m_id, id.toUInt(), w->property("mvpParamName").toString(), global);
                return true;
            }
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void StockPluginEditorHost::closeEvent(QCloseEvent* event)
{
    // The geometry is handed over first, while the window still has its place on screen.
    if (m_floating && floatingGeometry)
        floatingGeometry(geometry());
    tellClosedOnce();
    QWidget::closeEvent(event);
}

int StockPluginEditorHost::mvpLiveInputState() const
{
    return liveInputState ? liveInputState(m_id) : 0;
}

bool StockPluginEditorHost::mvpSetLiveInput(bool on)
{
    return liveInputSwitch ? liveInputSwitch(m_id, on) : false;
}

bool StockPluginEditorHost::withWindowHidden(const std::function<bool()>& match)
{
    // The callback may run long enough for the window to be destroyed, so the pointer is guarded
    // and checked again before showing. A window that was hidden beforehand stays hidden.
    QPointer<QWidget> top = window();
    const bool hidden = top && top->isVisible();
    if (hidden)
        top->hide();
    const bool answer = match();
    if (hidden && top) {
        top->show();
        top->raise();
        top->activateWindow();
    }
    return answer;
}

bool StockPluginEditorHost::mvpMatchSound()
{
    return withWindowHidden([this] { return soundMatch ? soundMatch(m_id) : false; });
}

bool StockPluginEditorHost::mvpMatchSoundFile(const QString& path)
{
    return withWindowHidden([this, path] { return soundFileMatch ? soundFileMatch(m_id, path) : false; });
}

QVariantMap StockPluginEditorHost::mvpContentState(const QString& pack)
{
    const ContentStore store = contentStoreOf(pack);
    return store.state ? store.state() : QVariantMap();
}

bool StockPluginEditorHost::mvpContentGet(const QString& pack, const QStringList& ids)
{
    const ContentStore store = contentStoreOf(pack);
    return store.get ? store.get(ids) : false;
}

void StockPluginEditorHost::mvpContentCancel(const QString& pack)
{
    const ContentStore store = contentStoreOf(pack);
    if (store.cancel)
        store.cancel();
}

bool StockPluginEditorHost::mvpCloseEditor()
{
    // A docked host refuses and returns false, leaving the closing of its page to its owner.
    if (!m_floating)
        return false;
    close();
    return true;
}

bool StockPluginEditorHost::mvpResizable() const
{
    return m_editor && !m_floating && m_editor->property("mvpEditorResizable").toBool();
}

QSize StockPluginEditorHost::mvpNaturalSize() const
{
    if (!m_editor)
        return {};
    // A size set through mvpSetSize wins as long as the editor is resizable. Otherwise the size
    // hint counts, then the minimum hint when that is empty, and the result is never below the
    // editor's minimum size.
    if (m_wanted.isValid() && mvpResizable())
        return m_wanted;
    QSize s = m_editor->sizeHint();
    if (!s.isValid() || s.isEmpty())
        s = m_editor->minimumSizeHint();
    return s.expandedTo(m_editor->minimumSize());
}

QSize StockPluginEditorHost::mvpSetSize(QSize want)
{
    if (!mvpResizable())
        return mvpNaturalSize();
    if (want.isValid()) {
        // Asking for 100 by 50 with an editor minimum of 60 by 60 gives 120 by 80, since both
        // lower bounds apply to width and height separately.
        m_wanted = want.expandedTo(m_editor->minimumSize()).expandedTo(QSize(120, 80));
        updateGeometry();
        return m_wanted;
    }
    // An invalid size drops the wish and returns the editor to its natural size.
    m_wanted = QSize();
    updateGeometry();
    return mvpNaturalSize();
}

QSize StockPluginEditorHost::sizeHint() const
{
    // A wanted size is returned as it stands; only the natural size is multiplied by the zoom, so
    // 400 by 300 at 1.5 asks for 600 by 450.
    if (m_editor && m_wanted.isValid() && mvpResizable())
        return m_wanted;
    if (m_editor && m_view) {
        const QSize n = mvpNaturalSize();
        return {int(std::lround(n.width() * m_zoom)), int(std::lround(n.height() * m_zoom))};
    }
    return QWidget::sizeHint();
}

void StockPluginEditorHost::mvpSetZoom(double zoom)
{
    if (!m_editor || m_floating)
        return;
    double z = std::clamp(zoom, 0.25, 4.0);
    // Close to 1 counts as unzoomed. Without a view there is nothing to undo, so the editor stays
    // a plain child widget; with one, the factor becomes exactly 1 and the view is kept.
    if (std::fabs(z - 1.0) < 0.001) {
        if (!m_view)
            return;
        z = 1.0;
    }
    QElapsedTimer clock;
    clock.start();
    const QSize n = mvpNaturalSize();
    if (!m_view) {
        auto* column = qobject_cast<QVBoxLayout*>(layout());
        if (!column)
            return;
        column->removeWidget(m_editor);
        m_view = new QGraphicsView(this);
        m_scene = new QGraphicsScene(m_view);
        m_view->setScene(m_scene);
        m_view->setFrameShape(QFrame::NoFrame);
        m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_view->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        m_view->setBackgroundBrush(Qt::NoBrush);
        m_view->setStyleSheet(QStringLiteral("QGraphicsView { background: transparent; border: none; }"));
        m_view->setFocusPolicy(Qt::NoFocus);
        // A scene accepts only a widget without a parent, so the editor leaves this host first.
        // The bypass flag keeps windows opened from the editor as real windows instead of scene
        // items, which is why eventFilter has to centre dialogs itself.
        m_editor->setParent(nullptr);
        m_editor->setWindowFlag(Qt::BypassGraphicsProxyWidget);
        m_proxy = m_scene->addWidget(m_editor);
        column->addWidget(m_view);
        m_view->show();
    }
    // The editor keeps its natural size and its own coordinates; the view's transform alone does
    // the scaling.
    m_proxy->setGeometry(QRectF(0, 0, n.width(), n.height()));
    m_view->setSceneRect(0, 0, n.width(), n.height());
    m_view->setTransform(QTransform::fromScale(z, z));
    if (std::fabs(m_zoom - z) > 0.0001) {
        vst3host::stretchLog("stock zoom %.2f -> %.2f: %lld ms to set up", m_zoom, z,
                             static_cast<long long>(clock.elapsed()));
        m_zoom = z;
        // An invalid value removes the dynamic property, so at a factor of 1 the editor has no
        // zoom property at all.
        m_editor->setProperty("mvpEditorZoom", z != 1.0 ? QVariant(z) : QVariant());
        m_editor->update();
        for (QWidget* w : m_editor->findChildren<QWidget*>())
            w->update();
    }
    m_zoom = z;
    // Makes the surrounding layout ask sizeHint() again, so m_zoom must already hold the new
    // factor.
    updateGeometry();
}
