// The box-layout rule of the window, as plain arithmetic: a row or a column
// of cells with minimum, preferred and maximum sizes and stretch factors,
// solved along its direction, placed across it, and summed into the
// constraints it offers when it is itself a cell of another box.
#pragma once

#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace kestrove::layout {

// "No maximum": the largest float, as every length of the window is one.
inline constexpr double unbounded = std::numeric_limits<float>::max();

// What one cell asks for along one direction.
struct Constraints {
    double minimum = 0;
    double preferred = 0;
    double maximum = unbounded;
    double stretch = 0;
    friend bool operator==(const Constraints&, const Constraints&) = default;
};

enum class Alignment { stretch, center, start };

// A box along its direction; `size` is ignored when only its constraints are asked for.
struct Box {
    double size = 0;
    double padding_start = 0;
    double padding_end = 0;
    double spacing = 0;
    Alignment alignment = Alignment::stretch;
};

// A cell's place along one direction.
struct Span {
    double position = 0;
    double length = 0;
    friend bool operator==(const Span&, const Span&) = default;
};

// One span per cell, in cell order; no cells give no spans.
std::vector<Span> solve(const Box& box, std::span<const Constraints> cells);

// A cell across the box: the whole span inside the cross padding, or its
// fixed size centred in that span.
Span place_across(double size, double padding_start, double padding_end, std::optional<double> fixed);

// The box's own constraints along its direction, from its cells.
Constraints constraints_along(const Box& box, std::span<const Constraints> cells);

// The box's own constraints across its direction, from its cells' cross constraints.
Constraints constraints_across(double padding_start, double padding_end, std::span<const Constraints> cells);

}  // namespace kestrove::layout
