/*
 * Box layout arithmetic. solve starts every cell at its preferred size clamped to its bounds and
 * finds the length left after padding and spacing. It lets negotiate grow or shrink the sizes by
 * stretch when the box stretches or the cells overflow. Otherwise it keeps the sizes and, when
 * centred, shifts the start. constraints_along sums the cells' constraints and constraints_across
 * intersects them, both through add, which saturates at unbounded.
 */
#include "box_solver.h"

#include <algorithm>

namespace kestrove::layout {
namespace {

// Below a millionth of a pixel a length counts as used up, so rounding in
// the rounds never leaves a cell "growable" by nothing.
constexpr double epsilon = 1e-6;

// Saturating sum: an operand at unbounded, or a sum past it, gives unbounded.
double add(double a, double b)
{
    if (a >= unbounded || b >= unbounded) return unbounded;
    return std::min(a + b, unbounded);
}

double clamp_preferred(const Constraints& cell)
{
    // A minimum above the maximum wins.
    return std::max(cell.minimum, std::min(cell.preferred, cell.maximum));
}

double total(const std::vector<double>& sizes)
{
    double sum = 0;
    for (const double size : sizes) sum += size;
    return sum;
}

// Hands out `available - sum` (or takes back the excess) in rounds by
// stretch; each round stops at the cell that reaches its bound first.
void negotiate(std::vector<double>& sizes, std::span<const Constraints> cells, double available)
{
    // At most 2n+2 rounds for n cells; each round moves every movable weighted cell by the same
    // step per unit of weight.
    for (std::size_t round = 0; round <= cells.size() * 2 + 1; ++round) {
        const double free = available - total(sizes);
        const bool grow = free > epsilon;
        // Within epsilon of the available length there is nothing left to do.
        if (!grow && free >= -epsilon) return;

        std::vector<std::size_t> movable;
        double stretch = 0;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            // Shrinking never takes a cell below zero, even when its minimum is negative.
            const bool can_move = grow ? sizes[i] < cells[i].maximum - epsilon
                                       : sizes[i] > std::max(cells[i].minimum, 0.0) + epsilon;
            if (!can_move) continue;
            movable.push_back(i);
            stretch += std::max(cells[i].stretch, 0.0);
        }
        if (movable.empty()) return;

        // If no movable cell has a positive stretch, each movable cell weighs 1 and they share
        // equally.
        const auto weight = [&](std::size_t i) { return stretch > 0 ? std::max(cells[i].stretch, 0.0) : 1.0; };
        const double shares = stretch > 0 ? stretch : static_cast<double>(movable.size());
        // Example: 30 px go to cells of stretch 1 and 2 with 100 and 10 px of room. step starts at
        // 10, and the second cell's room limits it to 5, so the cells grow by 5 and 10. The next
        // round gives the remaining 15 to the first cell alone.
        double step = (grow ? free : -free) / shares;
        for (const std::size_t i : movable) {
            const double w = weight(i);
            // Zero-stretch cells stay put while any movable cell has stretch.
            if (w <= 0) continue;
            const double room = grow ? cells[i].maximum - sizes[i] : sizes[i] - std::max(cells[i].minimum, 0.0);
            step = std::min(step, room / w);
        }
        for (const std::size_t i : movable) {
            const double w = weight(i);
            if (w <= 0) continue;
            if (grow) {
                sizes[i] += step * w;
                // Snapping to the bound keeps rounding from leaving a cell movable by a sliver.
                if (sizes[i] > cells[i].maximum - epsilon) sizes[i] = cells[i].maximum;
            } else {
                sizes[i] -= step * w;
                const double floor = std::max(cells[i].minimum, 0.0);
                if (sizes[i] < floor + epsilon) sizes[i] = floor;
            }
        }
    }
}

}  // namespace

std::vector<Span> solve(const Box& box, std::span<const Constraints> cells)
{
    if (cells.empty()) return {};
    std::vector<double> sizes;
    sizes.reserve(cells.size());
    for (const Constraints& cell : cells) sizes.push_back(clamp_preferred(cell));

    // Example: size 100, paddings 5 and 5, spacing 4 and three cells give 100 - 10 - 8 = 82.
    const double available =
        box.size - box.padding_start - box.padding_end - box.spacing * static_cast<double>(cells.size() - 1);
    double start = box.padding_start;
    const double sum = total(sizes);
    // With start alignment and room to spare, the cells keep their sizes from padding_start on.
    if (box.alignment == Alignment::stretch || sum >= available) {
        negotiate(sizes, cells, available);
    } else if (box.alignment == Alignment::center) {
        start += (available - sum) / 2;
    }

    std::vector<Span> spans;
    spans.reserve(cells.size());
    double position = start;
    for (const double size : sizes) {
        spans.push_back({position, size});
        position += size + box.spacing;
    }
    return spans;
}

Span place_across(double size, double padding_start, double padding_end, std::optional<double> fixed)
{
    const double span = size - padding_start - padding_end;
    if (!fixed) return {padding_start, span};
    // A fixed size larger than the span starts before padding_start.
    return {padding_start + (span - *fixed) / 2, *fixed};
}

Constraints constraints_along(const Box& box, std::span<const Constraints> cells)
{
    const double padding = box.padding_start + box.padding_end;
    const double gaps = cells.empty() ? 0 : box.spacing * static_cast<double>(cells.size() - 1);
    Constraints own{padding + gaps, padding + gaps, padding + gaps, 0};
    for (const Constraints& cell : cells) {
        own.minimum = add(own.minimum, cell.minimum);
        own.preferred = add(own.preferred, clamp_preferred(cell));
        // A cell whose minimum exceeds its maximum counts its minimum here.
        own.maximum = add(own.maximum, std::max(cell.maximum, cell.minimum));
        own.stretch += cell.stretch;
    }
    // A box that does not stretch accepts any size along its direction.
    if (box.alignment == Alignment::stretch)
        own.maximum = std::max(own.maximum, own.minimum);
    else
        own.maximum = unbounded;
    return own;
}

Constraints constraints_across(double padding_start, double padding_end, std::span<const Constraints> cells)
{
    Constraints own{0, 0, unbounded, 0};
    if (!cells.empty()) {
        // Starting from the first cell's stretch lets the minimum over the cells find the
        // smallest.
        own.stretch = cells.front().stretch;
        for (const Constraints& cell : cells) {
            own.minimum = std::max(own.minimum, cell.minimum);
            own.maximum = std::min(own.maximum, cell.maximum);
            own.preferred = std::max(own.preferred, cell.preferred);
            own.stretch = std::min(own.stretch, cell.stretch);
        }
        // When the cells' bounds conflict, the largest minimum wins over the smallest maximum.
        own.maximum = std::max(own.maximum, own.minimum);
        own.preferred = std::clamp(own.preferred, own.minimum, own.maximum);
    }
    // Padding is added last, also for an empty box, which then offers just its padding and no
    // maximum.
    const double padding = padding_start + padding_end;
    own.minimum = add(own.minimum, padding);
    own.preferred = add(own.preferred, padding);
    own.maximum = add(own.maximum, padding);
    return own;
}

}  // namespace kestrove::layout
