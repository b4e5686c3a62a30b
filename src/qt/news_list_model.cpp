#include "news_list_model.h"

#include <algorithm>
#include <utility>

#include "news_text.h"

namespace kestrove {
namespace {

std::size_t size_of(const NewsModel& rows) { return rows ? rows->size() : 0; }

QList<int> changed_roles(const NewsRow& shown, const NewsRow& delivered)
{
    QList<int> roles;
    if (shown.title != delivered.title) roles.push_back(NewsListModel::TitleRole);
    if (shown.date != delivered.date) roles.push_back(NewsListModel::DateRole);
    if (shown.body != delivered.body) roles.push_back(NewsListModel::BodyRole);
    return roles;
}

}  // namespace

NewsListModel::NewsListModel(QObject* parent) : QAbstractListModel(parent) {}

void NewsListModel::show(NewsModel rows)
{
    const NewsModel shown = rows_;
    const int before = int(size_of(shown));
    const int after = int(size_of(rows));
    // Without rows there is no place to keep: the list starts again from its
    // top, where the empty-news box stands (rows removed one by one would
    // leave the box to follow the old scroll position).
    if (after == 0) {
        if (before == 0) return;
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        return;
    }
    // The count changes first; then each row both hold that differs tells
    // its card which of its texts changed.
    if (after < before) {
        beginRemoveRows({}, after, before - 1);
        rows_ = std::move(rows);
        endRemoveRows();
    } else if (after > before) {
        beginInsertRows({}, before, after - 1);
        rows_ = std::move(rows);
        endInsertRows();
    } else {
        rows_ = std::move(rows);
    }
    for (int i = 0; i < std::min(before, after); ++i) {
        const QList<int> roles = changed_roles((*shown)[std::size_t(i)], (*rows_)[std::size_t(i)]);
        if (!roles.isEmpty()) emit dataChanged(index(i), index(i), roles);
    }
}

int NewsListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(size_of(rows_));
}

QVariant NewsListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || std::size_t(index.row()) >= size_of(rows_)) return {};
    const NewsRow& row = (*rows_)[std::size_t(index.row())];
    switch (role) {
    case TitleRole: return shown_news_text(row.title, NewsTextLayout::wrapped);
    case DateRole: return shown_news_text(row.date, NewsTextLayout::one_line);
    case BodyRole: return shown_news_text(row.body, NewsTextLayout::wrapped);
    default: return {};
    }
}

QHash<int, QByteArray> NewsListModel::roleNames() const
{
    return {{TitleRole, "title"}, {DateRole, "date"}, {BodyRole, "body"}};
}

}  // namespace kestrove
