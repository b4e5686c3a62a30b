// The QObject behind MainWindow.qml: mirrors the window's properties into
// QML and fires its callbacks from there.
#pragma once

#include <QAbstractListModel>
#include <QObject>
#include <QString>

#include "news_list_model.h"
#include "window/main_window.h"

namespace kestrove {

// Each property getter reads straight through to the MainWindow on every access and keeps no copy.
// The NOTIFY signals come only from property_changed. news_items is CONSTANT because the model
// object stays the same while its rows are refilled.
class WindowBridge final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString app_version READ app_version NOTIFY app_versionChanged)
    Q_PROPERTY(QAbstractListModel* news_items READ news_items CONSTANT)
    Q_PROPERTY(int news_count READ news_count NOTIFY news_countChanged)
    Q_PROPERTY(QString news_status READ news_status NOTIFY news_statusChanged)
    Q_PROPERTY(float progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool progress_visible READ progress_visible NOTIFY progress_visibleChanged)
    Q_PROPERTY(bool redm_missing READ redm_missing NOTIFY redm_missingChanged)
    Q_PROPERTY(bool server_online READ server_online NOTIFY server_onlineChanged)
    Q_PROPERTY(QString server_status READ server_status NOTIFY server_statusChanged)
    Q_PROPERTY(QString stat_play_time READ stat_play_time NOTIFY stat_play_timeChanged)
    Q_PROPERTY(QString stat_stories READ stat_stories NOTIFY stat_storiesChanged)
    Q_PROPERTY(QString stat_missions READ stat_missions NOTIFY stat_missionsChanged)
    Q_PROPERTY(QString stat_money_spent READ stat_money_spent NOTIFY stat_money_spentChanged)
    Q_PROPERTY(bool stats_loaded READ stats_loaded NOTIFY stats_loadedChanged)
    Q_PROPERTY(QString status_text READ status_text NOTIFY status_textChanged)
    Q_PROPERTY(bool update_available READ update_available NOTIFY update_availableChanged)
    Q_PROPERTY(QString latest_version READ latest_version NOTIFY latest_versionChanged)
    Q_PROPERTY(QString player_name READ player_name NOTIFY player_nameChanged)
    Q_PROPERTY(bool voice_installed READ voice_installed NOTIFY voice_installedChanged)
    Q_PROPERTY(QString voice_status READ voice_status NOTIFY voice_statusChanged)

public:
    // Keeps a reference to window and registers this bridge as the window's change listener.
    explicit WindowBridge(MainWindow& window, QObject* parent = nullptr);

    bool busy() const { return window_.busy(); }
    QString app_version() const { return text(window_.app_version()); }
    // The same pointer for the whole life of the bridge, which is what lets the property be
    // CONSTANT.
    QAbstractListModel* news_items() const { return news_model_; }
    // Taken from the model's rows rather than from the window, so it matches what the model holds
    // after its last refill.
    int news_count() const { return news_model_->rowCount(); }
    QString news_status() const { return text(window_.news_status()); }
    // The window's value is passed on unchanged, with no clamping or scaling here.
    float progress() const { return window_.progress(); }
    bool progress_visible() const { return window_.progress_visible(); }
    bool redm_missing() const { return window_.redm_missing(); }
    bool server_online() const { return window_.server_online(); }
    QString server_status() const { return text(window_.server_status()); }
    QString stat_play_time() const { return text(window_.stat_play_time()); }
    QString stat_stories() const { return text(window_.stat_stories()); }
    QString stat_missions() const { return text(window_.stat_missions()); }
    QString stat_money_spent() const { return text(window_.stat_money_spent()); }
    bool stats_loaded() const { return window_.stats_loaded(); }
    QString status_text() const { return text(window_.status_text()); }
    bool update_available() const { return window_.update_available(); }
    QString latest_version() const { return text(window_.latest_version()); }
    QString player_name() const { return text(window_.player_name()); }
    bool voice_installed() const { return window_.voice_installed(); }
    QString voice_status() const { return text(window_.voice_status()); }

    // QML's qreal deltas are narrowed to float before the window's move_window callback fires.
    Q_INVOKABLE void move_window(qreal dx, qreal dy) { window_.move_window.fire(float(dx), float(dy)); }
    Q_INVOKABLE void minimize_window() { window_.minimize_window.fire(); }
    Q_INVOKABLE void close() { window_.close.fire(); }
    Q_INVOKABLE void play() { window_.play.fire(); }
    // toStdString hands the path on as UTF-8 text.
    Q_INVOKABLE void save_redm_path(const QString& path) { window_.save_redm_path.fire(path.toStdString()); }
    Q_INVOKABLE void open_redm_download() { window_.open_redm_download.fire(); }
    Q_INVOKABLE void install_voice_chat() { window_.install_voice_chat.fire(); }
    Q_INVOKABLE void open_teamspeak() { window_.open_teamspeak.fire(); }
    Q_INVOKABLE void clean_redm_cache() { window_.clean_redm_cache.fire(); }
    Q_INVOKABLE void open_site() { window_.open_site.fire(); }
    Q_INVOKABLE void open_dash() { window_.open_dash.fire(); }
    Q_INVOKABLE void install_update() { window_.install_update.fire(); }
    Q_INVOKABLE void dismiss_update() { window_.dismiss_update.fire(); }

signals:
    void busyChanged();
    void app_versionChanged();
    void news_countChanged();
    void news_statusChanged();
    void progressChanged();
    void progress_visibleChanged();
    void redm_missingChanged();
    void server_onlineChanged();
    void server_statusChanged();
    void stat_play_timeChanged();
    void stat_storiesChanged();
    void stat_missionsChanged();
    void stat_money_spentChanged();
    void stats_loadedChanged();
    void status_textChanged();
    void update_availableChanged();
    void latest_versionChanged();
    void player_nameChanged();
    void voice_installedChanged();
    void voice_statusChanged();

private:
    // Every text property goes through this; the window's std::string values are taken as UTF-8.
    static QString text(const std::string& value) { return QString::fromStdString(value); }
    // Maps one changed Property to its NOTIFY signal; for news_items it also refills the model and
    // may signal news_count.
    void property_changed(Property property);

    // A reference: the bridge neither owns nor copies the window, so the MainWindow must outlive
    // it.
    MainWindow& window_;
    // Created in the constructor with this bridge as its QObject parent, so Qt deletes it along
    // with the bridge.
    NewsListModel* const news_model_;
};

}  // namespace kestrove
