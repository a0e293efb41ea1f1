#pragma once
// The parent of an in-house plug-in's Qt editor, as a tab's page or a floating
// window: it holds the editor, zooms it and answers what the editor asks of the
// program by name. [[ gui_thread ]]

#include <QPointer>
#include <QSize>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <cstdint>
#include <functional>

class QGraphicsProxyWidget;
class QGraphicsScene;
class QGraphicsView;

class StockPluginEditorHost : public QWidget
{
    Q_OBJECT
public:
    StockPluginEditorHost(std::int32_t pluginId, const QString& title, QWidget* parent, bool floating);
    ~StockPluginEditorHost() override;

    Q_INVOKABLE int mvpLiveInputState() const;
    Q_INVOKABLE bool mvpSetLiveInput(bool on);
    Q_INVOKABLE bool mvpMatchSound();
    Q_INVOKABLE bool mvpMatchSoundFile(const QString& path);
    Q_INVOKABLE QVariantMap mvpContentState(const QString& pack);
    Q_INVOKABLE bool mvpContentGet(const QString& pack, const QStringList& ids);
    Q_INVOKABLE void mvpContentCancel(const QString& pack);
    Q_INVOKABLE bool mvpCloseEditor();
    Q_INVOKABLE void mvpSetZoom(double zoom);
    Q_INVOKABLE QSize mvpNaturalSize() const;
    Q_INVOKABLE bool mvpResizable() const;
    Q_INVOKABLE QSize mvpSetSize(QSize want);

    QSize sizeHint() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    QWidget* editor() const { return m_editor.data(); }
    double zoom() const { return m_zoom; }
    bool hasZoomView() const { return m_view != nullptr; }

    std::function<void(int, unsigned, const QString&, const QPoint&)> parameterMenu;
    std::function<int(int)> liveInputState;
    std::function<bool(int, bool)> liveInputSwitch;
    std::function<bool(int)> soundMatch;
    std::function<bool(int, const QString&)> soundFileMatch;
    std::function<void(const QRect&)> floatingGeometry;
    /** The instrument-content store of a pack, as the editors reach it. */
    struct ContentStore
    {
        std::function<QVariantMap()> state;
        std::function<bool(const QStringList&)> get;
        std::function<void()> cancel;
    };
    /** Finds a pack's store; set by the layer that owns the stores. An empty
        record (or none set) means the pack has no store. */
    static std::function<ContentStore(const QString& pack)>& contentStoreFor();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void filterTree(QObject* object);
    void tellClosedOnce();
    bool withWindowHidden(const std::function<bool()>& match);

    std::int32_t m_id = 0;
    QPointer<QWidget> m_editor;
    bool m_editorClosed = false;
    bool m_floating = false;
    QGraphicsView* m_view = nullptr;
    QGraphicsScene* m_scene = nullptr;
    QGraphicsProxyWidget* m_proxy = nullptr;
    double m_zoom = 1.0;
    QSize m_wanted;
};
