// The box-layout rule against the window's own rows and columns, with the
// numbers the window is drawn with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "box_solver.h"

namespace kestrove::layout {
namespace {

Constraints fixed(double n, double stretch = 0) { return {n, n, n, stretch}; }
Constraints text(double natural) { return {natural, natural, unbounded, 0}; }
Constraints stretching_text(double natural) { return {natural, natural, unbounded, 1}; }
Constraints filler() { return {0, 0, unbounded, 1}; }

void expect_spans(const std::vector<Span>& actual, const std::vector<Span>& expected, const std::string& what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i].position, expected[i].position, 1e-9) << what << ", cell " << i << " position";
        EXPECT_NEAR(actual[i].length, expected[i].length, 1e-9) << what << ", cell " << i << " length";
    }
}

TEST(BoxSolver, HeaderKeepsItsBoxesAtTheRightEndAndSplitsTheFreeWidthWithTheBadge)
{
    const Box header{980, 14, 12, 12, Alignment::stretch};
    for (const double title : {104.0, 131.5}) {
        const auto without = solve(header, std::vector{fixed(40), text(title), filler(), fixed(38), fixed(38)});
        expect_spans(without, {{14, 40}, {66, title}, {78 + title, 790 - title}, {880, 38}, {930, 38}},
                     "no badge, title " + std::to_string(title));

        // The badge's own row: the dot fixed at 8 with stretch 1, the text at its width.
        for (const double status : {92.0, 160.25}) {
            const Constraints badge = constraints_along({0, 0, 0, 6}, std::vector{fixed(8, 1), text(status)});
            EXPECT_EQ(badge, (Constraints{14 + status, 14 + status, unbounded, 1}));
            const auto with = solve(header, std::vector{fixed(40), text(title), filler(), badge, fixed(38), fixed(38)});
            const double free = 894 - (40 + title + 76 + 14 + status);
            const double spacer = free / 2;
            const double badge_x = 78 + title + spacer + 12;
            expect_spans(with,
                         {{14, 40}, {66, title}, {78 + title, spacer}, {badge_x, 14 + status + free / 2},
                          {880, 38}, {930, 38}},
                         "badge " + std::to_string(status));
            EXPECT_NEAR(with[3].position + with[3].length, 868, 1e-9);  // 12 left of the minimize box

            // Inside the badge the text cell takes all but the dot and the gap.
            const auto inside = solve({with[3].length, 0, 0, 6}, std::vector{fixed(8, 1), text(status)});
            expect_spans(inside, {{0, 8}, {14, with[3].length - 14}}, "inside the badge");
        }
    }
}

TEST(BoxSolver, PlayRowKeepsTheHorseAt316WhateverTheStarsWidth)
{
    for (const double star : {0.0, 12.0, 17.5, 31.0}) {
        const auto row = solve({390, 22, 16, 0}, std::vector{text(star), stretching_text(120), fixed(58)});
        expect_spans(row, {{22, star}, {22 + star, 294 - star}, {316, 58}}, "star " + std::to_string(star));
    }
}

TEST(BoxSolver, LeftColumnPlacesEveryCellFromTheTextHeights)
{
    struct Case {
        double greeting;
        double tagline;
        double dialog;  // 0: no RedM dialog
    };
    for (const Case c : {Case{38, 24, 0}, Case{41, 23, 0}, Case{38, 24, 177}, Case{40, 25, 203}}) {
        std::vector<Constraints> cells{fixed(20), text(c.greeting), text(c.tagline), fixed(4), fixed(90), fixed(4)};
        if (c.dialog > 0) cells.push_back(fixed(c.dialog));
        for (const double height : {44.0, 48.0, 48.0, 48.0, 48.0, 48.0}) cells.push_back(fixed(height));
        cells.push_back(filler());
        const double gt = c.greeting + c.tagline;
        const double moved = c.dialog > 0 ? c.dialog + 9 : 0;
        std::vector<Span> expected{{0, 20},           {29, c.greeting}, {38 + c.greeting, c.tagline},
                                   {47 + gt, 4},      {60 + gt, 90},    {159 + gt, 4}};
        if (c.dialog > 0) expected.push_back({172 + gt, c.dialog});
        for (const auto& [y, height] : {std::pair{172.0, 44.0}, {225.0, 48.0}, {282.0, 48.0}, {339.0, 48.0},
                                       {396.0, 48.0}, {453.0, 48.0}})
            expected.push_back({y + gt + moved, height});
        expected.push_back({510 + gt + moved, std::max(0.0, 90 - gt - moved)});
        const std::string what = "G " + std::to_string(c.greeting) + ", T " + std::to_string(c.tagline) + ", D " +
                                 std::to_string(c.dialog);
        // Too tall (with the dialog): the filler gives up all it has and the
        // column runs past its end with every other cell at its height.
        expect_spans(solve({600, 0, 0, 9}, cells), expected, what);

        // Its own height needs: 510 + G + T (and D + 9), what the content row adds 44 to.
        const Constraints own = constraints_along({0, 0, 0, 9}, cells);
        EXPECT_EQ(own.minimum, 510 + gt + moved) << what;
        EXPECT_EQ(own.maximum, unbounded) << what;
        const Constraints row = constraints_across(22, 22, std::vector{own, filler()});
        EXPECT_EQ(row.minimum, 554 + gt + moved) << what;
    }
}

TEST(BoxSolver, StatusRowCentresThenShrinksTheElidedTextThenRunsFromZero)
{
    const Box row{932, 0, 0, 8, Alignment::center};
    const double star = 11.5;
    const double ellipsis = 13;
    const auto status = [&](double natural) { return Constraints{std::min(natural, ellipsis), natural, unbounded, 0}; };

    const auto centred = solve(row, std::vector{text(star), status(300), text(star)});
    const double start = (932 - 16 - 300 - 2 * star) / 2;
    expect_spans(centred, {{start, star}, {start + star + 8, 300}, {start + star + 316, star}}, "short text");

    const double room = 932 - 16 - 2 * star;
    const auto exact = solve(row, std::vector{text(star), status(room), text(star)});
    expect_spans(exact, {{0, star}, {star + 8, room}, {star + 16 + room, star}}, "text that just fits");

    const auto shrunk = solve(row, std::vector{text(star), status(2000), text(star)});
    expect_spans(shrunk, {{0, star}, {star + 8, room}, {932 - star, star}}, "long text");

    // An empty status line: three empty cells, nothing shows.
    const auto empty = solve(row, std::vector{text(0), status(0), text(0)});
    expect_spans(empty, {{458, 0}, {466, 0}, {474, 0}}, "empty");
}

TEST(BoxSolver, StatCardsShareTheFreeWidthEquallyFromTheirPreferredWidths)
{
    std::vector<Constraints> cards;
    for (const double preferred : {90.0, 80.0, 70.0, 60.0}) cards.push_back({40, preferred, unbounded, 1});
    expect_spans(solve({488, 0, 0, 10}, cards), {{0, 129.5}, {139.5, 119.5}, {269, 109.5}, {388.5, 99.5}},
                 "four cards in 488");

    // Too wide: the missing width comes in equal parts from the cards above their minimum.
    std::vector<Constraints> wide{{100, 199, unbounded, 1}, {120, 130, unbounded, 1}, {60, 100, unbounded, 1},
                                  {50, 90, unbounded, 1}};
    const auto narrowed = solve({488, 0, 0, 10}, wide);
    // 519 wanted, 458 there: the second card stops at 120 after giving 10,
    // the other three give the remaining 21 in equal parts.
    expect_spans(narrowed, {{0, 182}, {192, 120}, {322, 83}, {415, 73}}, "four cards too wide");
}

TEST(BoxSolver, RoundsStopAtTheTightestBoundAndHandTheRestOn)
{
    const Box box{310, 10, 10, 10};
    // Free 270: the capped cell stops at 30, the other two take the rest by stretch.
    expect_spans(solve(box, std::vector<Constraints>{{0, 0, 30, 1}, {0, 0, unbounded, 1}, {0, 0, unbounded, 2}}),
                 {{10, 30}, {50, 80}, {140, 160}}, "growing");
    // Without stretch every growable cell grows by the same amount.
    expect_spans(solve(box, std::vector{text(20), text(40), fixed(50)}), {{10, 100}, {120, 120}, {250, 50}},
                 "no stretch");
    // With stretch, cells without it grow only when the stretching cells are full.
    expect_spans(solve(box, std::vector<Constraints>{text(20), {0, 0, 100, 1}, text(40)}),
                 {{10, 75}, {95, 100}, {205, 95}}, "stretch first");
    // Shrinking stops at minimums the same way.
    expect_spans(solve({100, 0, 0, 0}, std::vector<Constraints>{{70, 80, unbounded, 1}, {0, 80, unbounded, 1}}),
                 {{0, 70}, {70, 30}}, "shrinking");
    // A minimum above the maximum wins.
    expect_spans(solve(box, std::vector<Constraints>{{50, 10, 20, 1}}), {{10, 50}}, "minimum wins");
}

TEST(BoxSolver, StartAndCenterAlignOnlyWhatFits)
{
    const std::vector cells{text(100), text(50)};
    expect_spans(solve({400, 20, 0, 10, Alignment::start}, cells), {{20, 100}, {130, 50}}, "start");
    expect_spans(solve({400, 20, 0, 10, Alignment::center}, cells), {{130, 100}, {240, 50}}, "center");
    expect_spans(solve({400, 20, 0, 10, Alignment::stretch}, cells), {{20, 210}, {240, 160}}, "stretch");
    // Not fitting: negotiated like a stretch box, from the start padding.
    const std::vector big{Constraints{50, 300, unbounded, 0}, Constraints{50, 200, unbounded, 0}};
    expect_spans(solve({400, 20, 0, 10, Alignment::center}, big), {{20, 235}, {265, 135}}, "center overflowing");
}

TEST(BoxSolver, OverflowKeepsTheMinimumsAndRunsPastTheEnd)
{
    // The window stack by the plain rule while the update prompt shows: the
    // content row keeps its minimum and the footer lands below the window.
    const Constraints content{616, 616, unbounded, 1};
    expect_spans(solve({760, 0, 0, 0}, std::vector{fixed(58), content, fixed(46), fixed(58)}),
                 {{0, 58}, {58, 616}, {674, 46}, {720, 58}}, "update prompt, plain rule");
    // The window takes only what the others leave when the content row asks for no minimum.
    const Constraints yielding{0, 44, unbounded, 1};
    expect_spans(solve({760, 0, 0, 0}, std::vector{fixed(58), yielding, fixed(46), fixed(58)}),
                 {{0, 58}, {58, 598}, {656, 46}, {702, 58}}, "update prompt, content row yields");
    expect_spans(solve({760, 0, 0, 0}, std::vector{fixed(58), yielding, fixed(58)}), {{0, 58}, {58, 644}, {702, 58}},
                 "no prompt");
}

TEST(BoxSolver, SmallRowsOfTheWindow)
{
    // Voice-chat row, action button, footer, divider.
    expect_spans(solve({390, 12, 12, 8}, std::vector{fixed(24), stretching_text(200), fixed(11)}),
                 {{12, 24}, {44, 315}, {367, 11}}, "voice-chat row");
    expect_spans(solve({390, 14, 14, 12}, std::vector{fixed(26), stretching_text(300)}), {{14, 26}, {52, 324}},
                 "action button");
    expect_spans(solve({58, 9, 0, 6}, std::vector{text(19), fixed(9)}), {{9, 34}, {49, 9}}, "footer");
    const double ornament = 41.5;
    const double line = (390 - 20 - ornament) / 2;
    expect_spans(solve({390, 0, 0, 10}, std::vector{filler(), text(ornament), filler()}),
                 {{0, line}, {line + 10, ornament}, {line + 20 + ornament, line}}, "divider");
    EXPECT_EQ(constraints_along({0, 0, 0, 10}, std::vector{filler(), text(ornament), filler()}),
              (Constraints{ornament + 20, ornament + 20, unbounded, 2}));
}

TEST(BoxSolver, NoCellsGiveNothing)
{
    EXPECT_TRUE(solve({100, 5, 5, 10}, {}).empty());
    EXPECT_EQ(constraints_along({0, 5, 7, 10}, {}), (Constraints{12, 12, 12, 0}));
    EXPECT_EQ(constraints_across(3, 4, {}), (Constraints{7, 7, unbounded, 0}));
}

TEST(BoxSolver, OwnConstraintsSumAlongAndMeetAcross)
{
    const std::vector<Constraints> cells{{10, 30, 40, 1}, {20, 5, unbounded, 0}, {5, 50, 20, 2}};
    // Preferred sizes are clamped first (5 -> 20, 50 -> 20); maximums sum only for stretch boxes.
    EXPECT_EQ(constraints_along({0, 2, 3, 4}, cells), (Constraints{48, 83, unbounded, 3}));
    const std::vector<Constraints> bounded{{10, 30, 40, 1}, {20, 25, 30, 0}};
    EXPECT_EQ(constraints_along({0, 2, 3, 4}, bounded), (Constraints{39, 64, 79, 1}));
    EXPECT_EQ(constraints_along({0, 2, 3, 4, Alignment::start}, bounded), (Constraints{39, 64, unbounded, 1}));
    // Across: the largest minimum and preferred, the smallest maximum (never below the minimum).
    EXPECT_EQ(constraints_across(1, 2, cells), (Constraints{23, 23, 23, 0}));
    EXPECT_EQ(constraints_across(0, 0, bounded), (Constraints{20, 30, 30, 0}));
    // Fixed across: kept and centred in the span inside the padding.
    EXPECT_EQ(place_across(90, 0, 0, 58), (Span{16, 58}));
    EXPECT_EQ(place_across(44, 0, 0, 11), (Span{16.5, 11}));
    EXPECT_EQ(place_across(980, 24, 24, std::nullopt), (Span{24, 932}));
}

}  // namespace
}  // namespace kestrove::layout
