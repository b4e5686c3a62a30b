// The rows of `news_items` as the news list reads them: one model for the
// window's whole life. Each delivery is compared with the rows shown, so a
// row equal to the one shown changes nothing, a changed text reaches only
// its card, rows added or removed at the end add or remove cards, and the
// list keeps its place.
#pragma once

#include <QAbstractListModel>

#include "window/main_window.h"

namespace kestrove {

class NewsListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { TitleRole = Qt::UserRole + 1, DateRole, BodyRole };

    explicit NewsListModel(QObject* parent = nullptr);

    // Takes the rows of one delivery in place of those shown.
    void show(NewsModel rows);

    int rowCount(const QModelIndex& parent = {}) const override;
    // A card's texts, as much of each as a card shows (news_text.h).
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    NewsModel rows_;
};

}  // namespace kestrove
