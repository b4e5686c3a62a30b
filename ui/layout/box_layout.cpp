/*
 * Reads each child item's sizing constraints from its implicit size, its text properties, a nested
 * BoxLayout or a needs_from item, and its attached BoxCell values, then hands them to the layout
 * solver to size the box and place its children. cells() fills a per-child cache in watches_,
 * which is cleared by signals from the objects a cell came from (through forget_cells_from) and by
 * componentComplete. relayout() drops the box's own constraints, schedules updatePolish and tells
 * an enclosing box through constraints_changed. updatePolish sets the implicit size to the
 * preferred sizes, solves the main axis and places each child across.
 */
#include "box_layout.h"

#include <QFont>
#include <QFontMetricsF>
#include <QMetaProperty>
#include <QtQml/qqml.h>
#include <algorithm>
#include <cmath>

namespace kestrove {
namespace {

using layout::Constraints;

// Text's ElideNone and NoWrap.
constexpr int elide_none = 3;
constexpr int no_wrap = 0;

// Caps a value at layout::unbounded and maps NaN to 0.
double bounded(double value)
{
    if (std::isnan(value)) return 0;
    return std::min(value, layout::unbounded);
}

// Whole pixels upward; what the text engine reports a hair above a whole
// number still counts as that number.
double round_up(double length) { return std::ceil(length - 1e-4); }

QVariant read(const QObject* object, const char* name)
{
    // Looks the property up by name at run time, so any item type works; a missing property gives
    // an invalid QVariant.
    const int index = object->metaObject()->indexOfProperty(name);
    return index < 0 ? QVariant() : object->metaObject()->property(index).read(object);
}

BoxCell* attached_of(const QObject* item, bool create)
{
    // With create false this is null for an item whose attached object was never made.
    return qobject_cast<BoxCell*>(qmlAttachedPropertiesObject<BoxLayout>(item, create));
}

// inherits() also matches subclasses of these types.
bool is_loader(const QObject* item) { return item->inherits("QQuickLoader"); }
bool is_repeater(const QObject* item) { return item->inherits("QQuickRepeater"); }

QQuickItem* loaded_item(const QObject* loader)
{
    // Null when the Loader holds no item or its item is not a QQuickItem.
    return qobject_cast<QQuickItem*>(read(loader, "item").value<QObject*>());
}

// A text, an image or any item with an implicit size asks for that size;
// an item without one is an empty item that takes what it is given.
Constraints natural(const QQuickItem* item, Qt::Orientation orientation)
{
    const double size = orientation == Qt::Horizontal ? item->implicitWidth() : item->implicitHeight();
    const bool is_text = item->metaObject()->indexOfProperty("text") >= 0;
    // A non-text item with no implicit size is an empty spacer: 0 to unbounded, stretch 1. A text
    // always asks for its size, even when that size is 0.
    if (!is_text && size <= 0) return {0, 0, layout::unbounded, 1};
    // Preferred is rounded up while the minimum keeps the raw size, e.g. an implicit width of
    // 57.00003 gives preferred 57, and 57.3 gives 58.
    Constraints cell{size, round_up(size), layout::unbounded, 0};
    if (orientation == Qt::Vertical) {
        // Vertically the item never shrinks below its rounded height.
        cell.minimum = cell.preferred;
        return cell;
    }
    // A text with any wrap mode other than NoWrap may shrink to zero width.
    if (const QVariant wrap = read(item, "wrapMode"); wrap.isValid() && wrap.toInt() != no_wrap) {
        cell.minimum = 0;
    } else if (const QVariant elide = read(item, "elide"); elide.isValid() && elide.toInt() != elide_none) {
        const QFontMetricsF metrics(read(item, "font").value<QFont>());
        cell.minimum = std::min(size, metrics.horizontalAdvance(QChar(0x2026)));
    }
    return cell;
}

Constraints base(const QQuickItem* item, const BoxCell* attached, Qt::Orientation orientation)
{
    // needs_from makes a cell take its constraints from another item instead of its own content.
    const QQuickItem* source = attached && attached->needs_from() ? attached->needs_from() : item;
    // A nested box offers its computed constraints rather than its implicit size.
    if (const auto* box = qobject_cast<const BoxLayout*>(source)) return box->constraints(orientation);
    return natural(source, orientation);
}

void override_by(Constraints& cell, const BoxCell* attached, Qt::Orientation orientation)
{
    if (!attached) return;
    const BoxCell::Axis& axis = attached->axis(orientation);
    // Fixed pins minimum and maximum, keeps preferred non-negative and caps stretch at 1; explicit
    // values below still override it, so fixed 40 with a minimum of 20 gives 20 to 40.
    if (axis.fixed) {
        cell.minimum = cell.maximum = bounded(*axis.fixed);
        cell.preferred = std::max(cell.preferred, 0.0);
        cell.stretch = std::min(cell.stretch, 1.0);
    }
    if (axis.minimum) cell.minimum = bounded(*axis.minimum);
    if (axis.preferred) cell.preferred = bounded(*axis.preferred);
    if (axis.maximum) cell.maximum = bounded(*axis.maximum);
    if (axis.stretch) cell.stretch = bounded(*axis.stretch);
}

std::optional<double> fixed_of(const BoxCell* outer, const BoxCell* inner, Qt::Orientation orientation)
{
    // The Loader's (outer) fixed size wins over its content's (inner); updatePolish passes it to
    // place_across for the cross axis.
    if (outer && outer->axis(orientation).fixed) return bounded(*outer->axis(orientation).fixed);
    if (inner && inner->axis(orientation).fixed) return bounded(*inner->axis(orientation).fixed);
    return std::nullopt;
}

}  // namespace

void BoxCell::store(std::optional<double>& field, std::optional<double> value)
{
    // Equal values, including both unset, emit nothing and so cause no relayout.
    if (field == value) return;
    field = value;
    emit changed();
}

void BoxCell::set_ignored(bool ignored)
{
    if (ignored_ == ignored) return;
    ignored_ = ignored;
    emit changed();
}

void BoxCell::set_needs_from(QQuickItem* item)
{
    if (needs_from_ == item) return;
    needs_from_ = item;
    emit changed();
}

BoxLayout::BoxLayout(QQuickItem* parent) : QQuickItem(parent) {}

// The attached object is parented to its item, so it lives as long as the item.
BoxCell* BoxLayout::qmlAttachedProperties(QObject* object) { return new BoxCell(object); }

template <class T>
void BoxLayout::change_shape(T& field, T value)
{
    // An unchanged value neither signals nor relays out.
    if (field == value) return;
    field = value;
    emit shape_changed();
    relayout();
}

void BoxLayout::set_direction(Direction direction) { change_shape(direction_, direction); }
void BoxLayout::set_alignment(Alignment alignment) { change_shape(alignment_, alignment); }
void BoxLayout::set_spacing(qreal spacing) { change_shape(spacing_, spacing); }
void BoxLayout::set_padding(qreal padding) { change_shape(padding_, padding); }
// Shared by all four sides; an unset side falls back to padding.
void BoxLayout::set_side(std::optional<qreal>& side, std::optional<qreal> value) { change_shape(side, value); }

std::optional<BoxLayout::Cell> BoxLayout::cell_of(QQuickItem* child)
{
    if (is_repeater(child)) return std::nullopt;
    const BoxCell* outer = attached_of(child, false);
    // An ignored child takes no space and is not positioned.
    if (outer && outer->ignored()) return std::nullopt;
    QQuickItem* content = child;
    const BoxCell* inner = nullptr;
    if (is_loader(child)) {
        content = loaded_item(child);
        // An empty Loader gives no cell, so it takes neither space nor spacing.
        if (!content) return std::nullopt;
        inner = attached_of(content, false);
        if (inner && inner->ignored()) return std::nullopt;
    } else {
        // After the swap, outer is null for a plain child and inner holds the child's own attached
        // values.
        std::swap(outer, inner);  // a plain child's own values are the inner ones
    }
    Cell cell{child, base(content, inner, Qt::Horizontal), base(content, inner, Qt::Vertical),
              fixed_of(outer, inner, Qt::Horizontal), fixed_of(outer, inner, Qt::Vertical)};
    for (const Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
        Constraints& constraints = orientation == Qt::Horizontal ? cell.horizontal : cell.vertical;
        // Inner values first, then the Loader's own, so a Loader's values override its item's.
        override_by(constraints, inner, orientation);
        override_by(constraints, outer, orientation);
    }
    return cell;
}

std::vector<BoxLayout::Cell> BoxLayout::cells() const
{
    std::vector<Cell> cells;
    for (QQuickItem* child : childItems()) {
        // The outer optional says whether the cell was read since the last change, the inner one
        // whether the child is a cell at all; operator[] makes an entry for a child not yet
        // watched, which is why watches_ is mutable.
        std::optional<std::optional<Cell>>& known = watches_[child].cell;
        if (!known) known = cell_of(child);
        if (*known) cells.push_back(**known);
    }
    return cells;
}

void BoxLayout::forget_cells_from(const QObject* source)
{
    bool found = false;
    for (Watch& watch : watches_)
        if (watch.sources.contains(source)) {
            watch.cell.reset();
            found = true;
        }
    // When the sender is not a source of any child, every cached cell is dropped.
    if (!found)
        for (Watch& watch : watches_) watch.cell.reset();
}

BoxLayout::Own BoxLayout::compute_own(const std::vector<Cell>& cells) const
{
    // Along is the main axis: horizontal for a row, vertical for a column.
    const bool row = direction_ == Row;
    std::vector<Constraints> along;
    std::vector<Constraints> across;
    for (const Cell& cell : cells) {
        along.push_back(row ? cell.horizontal : cell.vertical);
        across.push_back(row ? cell.vertical : cell.horizontal);
    }
    // A length of 0, since only constraints are wanted here; updatePolish passes the real width or
    // height.
    const layout::Box box{0, row ? left_padding() : top_padding(), row ? right_padding() : bottom_padding(), spacing_,
                          static_cast<layout::Alignment>(alignment_)};
    const Constraints own_along = layout::constraints_along(box, along);
    const Constraints own_across = row ? layout::constraints_across(top_padding(), bottom_padding(), across)
                                       : layout::constraints_across(left_padding(), right_padding(), across);
    // Mapped back from along and across to horizontal and vertical.
    return row ? Own{own_along, own_across} : Own{own_across, own_along};
}

Constraints BoxLayout::constraints(Qt::Orientation orientation) const
{
    // Kept until relayout() resets own_; the field is mutable so this const getter can fill it.
    if (!own_) own_ = compute_own(cells());
    return orientation == Qt::Horizontal ? own_->horizontal : own_->vertical;
}

void BoxLayout::invalidate()
{
    // Only the signals of what a cell comes from reach this slot.
    if (const QObject* source = sender()) forget_cells_from(source);
    relayout();
}

void BoxLayout::relayout()
{
    // Emits only if the constraints were computed since the last change, so several changes before
    // anyone reads them send one signal.
    const bool was_known = own_.has_value();
    own_.reset();
    // polish() defers the work to updatePolish before the next frame, so many changes share one
    // layout pass.
    polish();
    if (was_known) emit constraints_changed();
}

void BoxLayout::componentComplete()
{
    QQuickItem::componentComplete();
    // Cells read while the component was being built are dropped and read again now that all its
    // properties are set.
    for (Watch& watch : watches_) watch.cell.reset();
    relayout();
}

void BoxLayout::updatePolish()
{
    // cells() re-reads any cell whose cache was dropped; own_ may already be known if an enclosing
    // box asked for constraints().
    const std::vector<Cell> all = cells();
    if (!own_) own_ = compute_own(all);
    setImplicitSize(own_->horizontal.preferred, own_->vertical.preferred);

    const bool row = direction_ == Row;
    std::vector<Constraints> along;
    for (const Cell& cell : all) along.push_back(row ? cell.horizontal : cell.vertical);
    const layout::Box box{row ? width() : height(), row ? left_padding() : top_padding(),
                          row ? right_padding() : bottom_padding(), spacing_,
                          static_cast<layout::Alignment>(alignment_)};
    // One span per cell along the main axis, in child order, within the padded length.
    const std::vector<layout::Span> spans = layout::solve(box, along);
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Cell& cell = all[i];
        // Across, each cell gets the padded space, or its fixed size as place_across treats it.
        const layout::Span across =
            row ? layout::place_across(height(), top_padding(), bottom_padding(), cell.fixed_height)
                : layout::place_across(width(), left_padding(), right_padding(), cell.fixed_width);
        const QRectF place = row ? QRectF(spans[i].position, across.position, spans[i].length, across.length)
                                 : QRectF(across.position, spans[i].position, across.length, spans[i].length);
        cell.item->setPosition(place.topLeft());
        cell.item->setSize(place.size());
    }
}

void BoxLayout::itemChange(ItemChange change, const ItemChangeData& value)
{
    // A new child is watched before the relayout, so its later changes are heard.
    if (change == ItemChildAddedChange) {
        watch(value.item);
        relayout();
    } else if (change == ItemChildRemovedChange) {
        unwatch(value.item);
        relayout();
    }
    QQuickItem::itemChange(change, value);
}

void BoxLayout::geometryChange(const QRectF& new_geometry, const QRectF& old_geometry)
{
    QQuickItem::geometryChange(new_geometry, old_geometry);
    // A new size moves children but leaves the box's own constraints valid, so own_ is kept.
    if (new_geometry.size() != old_geometry.size()) polish();
}

void BoxLayout::watch_content(QQuickItem* item, Watch& into)
{
    QList<QMetaObject::Connection>& connections = into.connections;
    // Listing the item as a source lets its signals drop this child's cached cell.
    into.sources << item;
    // A nested box's implicit size is its preferred size, already part of its constraints.
    if (auto* box = qobject_cast<BoxLayout*>(item)) {
        // A nested box reports through constraints_changed, which already covers its implicit
        // size.
        connections << connect(box, &BoxLayout::constraints_changed, this, &BoxLayout::invalidate);
    } else {
        connections << connect(item, &QQuickItem::implicitWidthChanged, this, &BoxLayout::invalidate);
        connections << connect(item, &QQuickItem::implicitHeightChanged, this, &BoxLayout::invalidate);
    }
    // Notify signals are only known at run time as QMetaMethod, so the slot is looked up the same
    // way, once.
    static const QMetaMethod invalidate_method =
        staticMetaObject.method(staticMetaObject.indexOfSlot("invalidate()"));
    // These properties change a text's minimum width in natural().
    for (const char* name : {"elide", "wrapMode", "font"}) {
        const int index = item->metaObject()->indexOfProperty(name);
        if (index < 0) continue;
        const QMetaProperty property = item->metaObject()->property(index);
        if (property.hasNotifySignal()) connections << connect(item, property.notifySignal(), this, invalidate_method);
    }
    // Attached values may be written at any time: make the object now so its changes are heard.
    BoxCell* attached = attached_of(item, true);
    // A changed attached value may name another needs_from box, so the whole child is watched
    // again rather than only invalidated.
    connections << connect(attached, &BoxCell::changed, this, &BoxLayout::rewatch_sender);
    // Only a needs_from that is a BoxLayout is added as a source.
    if (QQuickItem* source = attached->needs_from())
        if (auto* box = qobject_cast<BoxLayout*>(source)) {
            into.sources << box;
            connections << connect(box, &BoxLayout::constraints_changed, this, &BoxLayout::invalidate);
        }
}

void BoxLayout::watch(QQuickItem* child)
{
    // Disconnects and replaces any earlier watch of this child, which also drops its cached cell.
    Watch& watch = watches_[child];
    for (const auto& connection : watch.connections) disconnect(connection);
    watch = Watch{};
    watch_content(child, watch);
    if (is_loader(child)) {
        // A new Loader item needs new connections, so itemChanged rewatches the whole child.
        watch.connections << connect(child, SIGNAL(itemChanged()), this, SLOT(rewatch_sender()));
        // The Loader and its content share one Watch, so a change in either drops the same cell.
        if (QQuickItem* content = loaded_item(child)) watch_content(content, watch);
    }
}

void BoxLayout::unwatch(QQuickItem* child)
{
    const auto found = watches_.find(child);
    if (found == watches_.end()) return;
    for (const auto& connection : found->connections) disconnect(connection);
    // Erasing also drops the cached cell, so a child that is added back is read fresh.
    watches_.erase(found);
}

void BoxLayout::rewatch_sender()
{
    // A Loader that changed its item, or attached values that may name
    // another box to follow: listen again to that child, then lay out.
    QObject* origin = sender();
    // The sender may be a child, its attached object, its loaded item or that item's attached
    // object; only the first match is watched again.
    for (QQuickItem* child : childItems()) {
        if (child == origin || attached_of(child, false) == origin ||
            (is_loader(child) && loaded_item(child) &&
             (loaded_item(child) == origin || attached_of(loaded_item(child), false) == origin))) {
            watch(child);
            break;
        }
    }
    relayout();
}

}  // namespace kestrove
