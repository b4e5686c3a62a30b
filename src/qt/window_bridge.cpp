/*
 * Connects MainWindow's change notifications to the bridge's Qt signals so that QML bindings read
 * the matching property again. The constructor fills the news model once and registers the
 * listener; each later change reaches property_changed, which emits the NOTIFY signal for that
 * property.
 */
#include "window_bridge.h"

namespace kestrove {

WindowBridge::WindowBridge(MainWindow& window, QObject* parent)
    : QObject(parent), window_(window), news_model_(new NewsListModel(this))
{
    // The model is filled before the listener is registered, so it holds the current items from
    // the start; later news_items changes refill it in property_changed.
    news_model_->show(window_.news_items());
    // The listener captures this, so it only refers to a live object while this bridge exists.
    window_.set_change_listener([this](Property property) { property_changed(property); });
}

void WindowBridge::property_changed(Property property)
{
    switch (property) {
    case Property::busy: emit busyChanged(); break;
    case Property::app_version: emit app_versionChanged(); break;
    case Property::news_items: {
        // news_count is read from the model, so the count is taken before refilling. This way
        // news_countChanged is emitted only when the number of rows differs. For example,
        // replacing 3 items with 3 others refills the model but emits nothing for the count.
        const int before = news_count();
        news_model_->show(window_.news_items());
        if (news_count() != before) emit news_countChanged();
        break;
    }
    case Property::news_status: emit news_statusChanged(); break;
    case Property::progress: emit progressChanged(); break;
    case Property::progress_visible: emit progress_visibleChanged(); break;
    case Property::redm_missing: emit redm_missingChanged(); break;
    case Property::server_online: emit server_onlineChanged(); break;
    case Property::server_status: emit server_statusChanged(); break;
    case Property::stat_play_time: emit stat_play_timeChanged(); break;
    case Property::stat_stories: emit stat_storiesChanged(); break;
    case Property::stat_missions: emit stat_missionsChanged(); break;
    case Property::stat_money_spent: emit stat_money_spentChanged(); break;
    case Property::stats_loaded: emit stats_loadedChanged(); break;
    case Property::status_text: emit status_textChanged(); break;
    case Property::update_available: emit update_availableChanged(); break;
    case Property::latest_version: emit latest_versionChanged(); break;
    case Property::player_name: emit player_nameChanged(); break;
    case Property::voice_installed: emit voice_installedChanged(); break;
    case Property::voice_status: emit voice_statusChanged(); break;
    }
}

}  // namespace kestrove
