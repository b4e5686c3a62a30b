// The news model over a series of deliveries: what each tells the news list
// (rows added or removed at the end, the texts of single rows changed,
// nothing at all for equal rows), with Qt's model tester checking that
// every signal agrees with the rows read back.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <string>
#include <utility>
#include <vector>

#include "news_list_model.h"

namespace kestrove {
namespace {

// Every change the model reports, as one line each.
class ChangeLog {
public:
    // Each signal is logged the moment it is emitted, so the order of lines is the order of the
    // model's signals, and a test can check that order as well as the spans.
    explicit ChangeLog(NewsListModel& model)
    {
        // The spans are Qt's inclusive first and last rows: rows 0 to 2 added read "added 0-2".
        const auto span = [](const char* what, int first, int last) {
            return std::string(what) + " " + std::to_string(first) + "-" + std::to_string(last);
        };
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [=, this](const QModelIndex&, int first, int last) {
            lines_.push_back(span("added", first, last));
        });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [=, this](const QModelIndex&, int first, int last) {
            lines_.push_back(span("removed", first, last));
        });
        // Each role is named through the model's own roleNames, in the order the signal lists
        // them, so "changed 0-0 title body" depends on those names as well as on the rows.
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [=, &model, this](const QModelIndex& first, const QModelIndex& last, const QList<int>& roles) {
                             std::string line = span("changed", first.row(), last.row());
                             for (int role : roles) line += " " + model.roleNames().value(role).toStdString();
                             lines_.push_back(line);
                         });
        // Reset, layout and move carry no span; any one of them shows up as an unexpected line.
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { lines_.push_back("reset"); });
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, [this] { lines_.push_back("layout"); });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, [this] { lines_.push_back("moved"); });
    }
    // Taking the lines also empties the log, so each delivery is compared only with the signals it
    // caused itself.
    std::vector<std::string> take() { return std::exchange(lines_, {}); }

private:
    std::vector<std::string> lines_;
};

// Reads every row back through rowCount and data with the three roles, as the list would, rather
// than looking at what was delivered.
std::vector<NewsRow> shown(const NewsListModel& model)
{
    std::vector<NewsRow> rows;
    for (int i = 0; i < model.rowCount(); ++i) {
        const auto text = [&](int role) { return model.data(model.index(i), role).toString().toStdString(); };
        rows.push_back({text(NewsListModel::TitleRole), text(NewsListModel::DateRole), text(NewsListModel::BodyRole)});
    }
    return rows;
}

TEST(NewsListModel, EachDeliveryChangesOnlyWhatDiffersFromTheRowsShown)
{
    const NewsRow a{"Colheita", "12/05", "O milho vale o dobro."}, b{"Corrida", "10/05", "Inscrições no saloon."},
        c{"Manutenção", "08/05", "Quinta-feira fechado."}, d{"Xerife", "07/05", "Novo xerife em Valentine."};
    NewsRow b_retitled = b, a_redone = a, c_redated = c;
    b_retitled.title = "Corrida adiada";
    a_redone.title = "Colheita farta";
    a_redone.body = "O milho vale o triplo.";
    c_redated.date = "09/05";
    // Each delivery is compared with the rows of the one before it. After a_redone, b_retitled, c
    // and d, the delivery a, b_retitled expects "removed 2-3", then row 0 changed in title and
    // body; row 1 is equal and reports nothing. Emptying a list that has rows expects "reset"
    // rather than a removal.
    const struct {
        const char* delivery;
        std::vector<NewsRow> rows;
        std::vector<std::string> changes;
    } deliveries[] = {
        {"three rows into the empty list", {a, b, c}, {"added 0-2"}},
        {"the same three rows again", {a, b, c}, {}},
        {"one title changed", {a, b_retitled, c}, {"changed 1-1 title"}},
        {"two rows changed in different texts", {a_redone, b_retitled, c_redated},
         {"changed 0-0 title body", "changed 2-2 date"}},
        {"a shorter feed", {a_redone, b_retitled}, {"removed 2-2"}},
        {"a longer feed", {a_redone, b_retitled, c, d}, {"added 2-3"}},
        {"a shorter feed with its first row changed", {a, b_retitled}, {"removed 2-3", "changed 0-0 title body"}},
        {"a longer feed with a row changed", {a, b, c}, {"added 2-2", "changed 1-1 title"}},
        {"no rows", {}, {"reset"}},
        {"no rows again", {}, {}},
    };
    NewsListModel model;
    // In Fatal mode the tester stops the test at the first signal that disagrees with the rows
    // read back.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ChangeLog log(model);
    for (const auto& delivery : deliveries) {
        model.show(std::make_shared<const std::vector<NewsRow>>(delivery.rows));
        EXPECT_EQ(log.take(), delivery.changes) << delivery.delivery;
        EXPECT_EQ(shown(model), delivery.rows) << delivery.delivery;
    }
    // A null delivery leaves the list empty; it is already empty here, so no signal is expected.
    model.show(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(log.take().empty());
}

}  // namespace
}  // namespace kestrove
