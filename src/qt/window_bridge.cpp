#include "window_bridge.h"

namespace kestrove {

NewsListModel::NewsListModel(NewsModel rows, QObject* parent) : QAbstractListModel(parent), rows_(std::move(rows)) {}

int NewsListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !rows_) return 0;
    return static_cast<int>(rows_->size());
}

QVariant NewsListModel::data(const QModelIndex& index, int role) const
{
    if (!rows_ || !index.isValid() || index.row() < 0 || std::size_t(index.row()) >= rows_->size()) return {};
    const NewsRow& row = (*rows_)[std::size_t(index.row())];
    switch (role) {
    case TitleRole: return QString::fromStdString(row.title);
    case DateRole: return QString::fromStdString(row.date);
    case BodyRole: return QString::fromStdString(row.body);
    default: return {};
    }
}

QHash<int, QByteArray> NewsListModel::roleNames() const
{
    return {{TitleRole, "title"}, {DateRole, "date"}, {BodyRole, "body"}};
}

WindowBridge::WindowBridge(MainWindow& window, QObject* parent)
    : QObject(parent), window_(window), news_model_(new NewsListModel(window.news_items(), this))
{
    window_.set_change_listener([this](Property property) { property_changed(property); });
}

void WindowBridge::property_changed(Property property)
{
    switch (property) {
    case Property::busy: emit busyChanged(); break;
    case Property::app_version: emit app_versionChanged(); break;
    case Property::news_items: {
        // A new model object on every delivery, so every card is rebuilt.
        NewsListModel* old_model = news_model_;
        news_model_ = new NewsListModel(window_.news_items(), this);
        emit news_itemsChanged();
        if (old_model) old_model->deleteLater();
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
