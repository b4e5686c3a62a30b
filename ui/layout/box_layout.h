// BoxLayout: the one row/column element of the window. Its child items are
// its cells, in child order; it places them by the box-layout rule
// (box_solver.h) whenever one of its inputs changes, before the next frame.
//
//   BoxLayout {
//       direction: BoxLayout.Row          // or BoxLayout.Column
//       spacing: 12; left_padding: 14; right_padding: 12
//       alignment: BoxLayout.Stretch      // or Center, Start
//       Rectangle { BoxLayout.fixed_width: 40; BoxLayout.fixed_height: 40 }
//       Text { text: "KESTROVE" }         // a text takes its natural size
//       Item { BoxLayout.horizontal_stretch: 1 }
//       DynamicSlot { condition: ...; sourceComponent: ... }  // no cell while empty
//   }
//
// A cell's constraints come from its item: a nested BoxLayout offers its own
// (sums along, the tightest across); a text its natural size (an elided text
// may shrink to an ellipsis, a wrapped one to nothing); an item without an
// implicit size is an empty item (0 to unbounded, stretch 1). The attached
// BoxLayout.* values of the item replace what they name. A Loader is the cell
// of the item it holds and no cell at all while it holds none; its own
// attached values override those of the item. Repeater delegates are cells
// at the Repeater's place; the Repeater itself is none.
#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "box_solver.h"

namespace kestrove {

class BoxLayout;

// The attached BoxLayout.* values of one item: each unset until written
// (reset with `undefined`). Fixed sets minimum and maximum; across its box a
// fixed size is kept and centred instead of spanning the box.
class BoxCell final : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(qreal minimum_width READ minimum_width WRITE set_minimum_width RESET reset_minimum_width NOTIFY changed)
    Q_PROPERTY(qreal preferred_width READ preferred_width WRITE set_preferred_width RESET reset_preferred_width NOTIFY changed)
    Q_PROPERTY(qreal maximum_width READ maximum_width WRITE set_maximum_width RESET reset_maximum_width NOTIFY changed)
    Q_PROPERTY(qreal fixed_width READ fixed_width WRITE set_fixed_width RESET reset_fixed_width NOTIFY changed)
    Q_PROPERTY(qreal horizontal_stretch READ horizontal_stretch WRITE set_horizontal_stretch RESET reset_horizontal_stretch NOTIFY changed)
    Q_PROPERTY(qreal minimum_height READ minimum_height WRITE set_minimum_height RESET reset_minimum_height NOTIFY changed)
    Q_PROPERTY(qreal preferred_height READ preferred_height WRITE set_preferred_height RESET reset_preferred_height NOTIFY changed)
    Q_PROPERTY(qreal maximum_height READ maximum_height WRITE set_maximum_height RESET reset_maximum_height NOTIFY changed)
    Q_PROPERTY(qreal fixed_height READ fixed_height WRITE set_fixed_height RESET reset_fixed_height NOTIFY changed)
    Q_PROPERTY(qreal vertical_stretch READ vertical_stretch WRITE set_vertical_stretch RESET reset_vertical_stretch NOTIFY changed)
    Q_PROPERTY(bool ignored READ ignored WRITE set_ignored NOTIFY changed)
    Q_PROPERTY(QQuickItem* needs_from READ needs_from WRITE set_needs_from NOTIFY changed)

public:
    struct Axis {
        std::optional<double> minimum;
        std::optional<double> preferred;
        std::optional<double> maximum;
        std::optional<double> fixed;
        std::optional<double> stretch;
    };

    explicit BoxCell(QObject* owner) : QObject(owner) {}

    const Axis& axis(Qt::Orientation orientation) const
    {
        return orientation == Qt::Horizontal ? horizontal_ : vertical_;
    }

#define KESTROVE_BOX_CELL_VALUE(name, axis, field)                  \
    qreal name() const { return axis.field.value_or(qQNaN()); }    \
    void set_##name(qreal value) { store(axis.field, value); }     \
    void reset_##name() { store(axis.field, std::nullopt); }
    KESTROVE_BOX_CELL_VALUE(minimum_width, horizontal_, minimum)
    KESTROVE_BOX_CELL_VALUE(preferred_width, horizontal_, preferred)
    KESTROVE_BOX_CELL_VALUE(maximum_width, horizontal_, maximum)
    KESTROVE_BOX_CELL_VALUE(fixed_width, horizontal_, fixed)
    KESTROVE_BOX_CELL_VALUE(horizontal_stretch, horizontal_, stretch)
    KESTROVE_BOX_CELL_VALUE(minimum_height, vertical_, minimum)
    KESTROVE_BOX_CELL_VALUE(preferred_height, vertical_, preferred)
    KESTROVE_BOX_CELL_VALUE(maximum_height, vertical_, maximum)
    KESTROVE_BOX_CELL_VALUE(fixed_height, vertical_, fixed)
    KESTROVE_BOX_CELL_VALUE(vertical_stretch, vertical_, stretch)
#undef KESTROVE_BOX_CELL_VALUE

    bool ignored() const { return ignored_; }
    void set_ignored(bool ignored);
    QQuickItem* needs_from() const { return needs_from_; }
    void set_needs_from(QQuickItem* item);

signals:
    void changed();

private:
    void store(std::optional<double>& field, std::optional<double> value);

    Axis horizontal_;
    Axis vertical_;
    bool ignored_ = false;
    QPointer<QQuickItem> needs_from_;
};

class BoxLayout : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(kestrove::BoxCell)
    Q_PROPERTY(Direction direction READ direction WRITE set_direction NOTIFY shape_changed)
    Q_PROPERTY(Alignment alignment READ alignment WRITE set_alignment NOTIFY shape_changed)
    Q_PROPERTY(qreal spacing READ spacing WRITE set_spacing NOTIFY shape_changed)
    Q_PROPERTY(qreal padding READ padding WRITE set_padding NOTIFY shape_changed)
    Q_PROPERTY(qreal left_padding READ left_padding WRITE set_left_padding RESET reset_left_padding NOTIFY shape_changed)
    Q_PROPERTY(qreal right_padding READ right_padding WRITE set_right_padding RESET reset_right_padding NOTIFY shape_changed)
    Q_PROPERTY(qreal top_padding READ top_padding WRITE set_top_padding RESET reset_top_padding NOTIFY shape_changed)
    Q_PROPERTY(qreal bottom_padding READ bottom_padding WRITE set_bottom_padding RESET reset_bottom_padding NOTIFY shape_changed)
    // The box's own constraints, as a cell of another box would see them;
    // the preferred sizes are its implicit width and height.
    Q_PROPERTY(qreal minimum_width READ minimum_width NOTIFY constraints_changed)
    Q_PROPERTY(qreal maximum_width READ maximum_width NOTIFY constraints_changed)
    Q_PROPERTY(qreal minimum_height READ minimum_height NOTIFY constraints_changed)
    Q_PROPERTY(qreal maximum_height READ maximum_height NOTIFY constraints_changed)

public:
    enum Direction { Row, Column };
    Q_ENUM(Direction)
    enum Alignment { Stretch, Center, Start };
    Q_ENUM(Alignment)

    explicit BoxLayout(QQuickItem* parent = nullptr);
    static BoxCell* qmlAttachedProperties(QObject* object);

    Direction direction() const { return direction_; }
    void set_direction(Direction direction);
    Alignment alignment() const { return alignment_; }
    void set_alignment(Alignment alignment);
    qreal spacing() const { return spacing_; }
    void set_spacing(qreal spacing);
    qreal padding() const { return padding_; }
    void set_padding(qreal padding);
#define KESTROVE_BOX_PADDING(side)                                              \
    qreal side##_padding() const { return side##_padding_.value_or(padding_); } \
    void set_##side##_padding(qreal value) { set_side(side##_padding_, value); } \
    void reset_##side##_padding() { set_side(side##_padding_, std::nullopt); }
    KESTROVE_BOX_PADDING(left)
    KESTROVE_BOX_PADDING(right)
    KESTROVE_BOX_PADDING(top)
    KESTROVE_BOX_PADDING(bottom)
#undef KESTROVE_BOX_PADDING

    // This box's constraints as a cell of another box; computed when first
    // asked after a change and kept until the next change.
    layout::Constraints constraints(Qt::Orientation orientation) const;
    qreal minimum_width() const { return constraints(Qt::Horizontal).minimum; }
    qreal maximum_width() const { return constraints(Qt::Horizontal).maximum; }
    qreal minimum_height() const { return constraints(Qt::Vertical).minimum; }
    qreal maximum_height() const { return constraints(Qt::Vertical).maximum; }

    // The constraints one child item offers as a cell; nothing when it is
    // no cell (ignored, a Repeater, an empty Loader).
    struct Cell {
        QQuickItem* item = nullptr;  // the child placed by the box
        layout::Constraints horizontal;
        layout::Constraints vertical;
        std::optional<double> fixed_width;
        std::optional<double> fixed_height;
    };
    static std::optional<Cell> cell_of(QQuickItem* child);

signals:
    void shape_changed();
    void constraints_changed();

protected:
    void componentComplete() override;
    void updatePolish() override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) override;

private slots:
    void invalidate();
    void rewatch_sender();

private:
    struct Own {
        layout::Constraints horizontal;
        layout::Constraints vertical;
    };

    template <class T>
    void change_shape(T& field, T value);
    void set_side(std::optional<qreal>& side, std::optional<qreal> value);
    // What the box listens to of one child, and the child's cell as last
    // read: reading a cell looks properties up by name, so it is read again
    // only after one of the objects it comes from signalled a change.
    struct Watch {
        QList<QMetaObject::Connection> connections;
        QList<const QObject*> sources;
        std::optional<std::optional<Cell>> cell;
    };

    std::vector<Cell> cells() const;
    // Forgets the box's own constraints and lays it out before the next frame.
    void relayout();
    Own compute_own(const std::vector<Cell>& cells) const;
    void watch(QQuickItem* child);
    void watch_content(QQuickItem* item, Watch& into);
    void unwatch(QQuickItem* child);
    void forget_cells_from(const QObject* source);

    Direction direction_ = Row;
    Alignment alignment_ = Stretch;
    qreal spacing_ = 0;
    qreal padding_ = 0;
    std::optional<qreal> left_padding_;
    std::optional<qreal> right_padding_;
    std::optional<qreal> top_padding_;
    std::optional<qreal> bottom_padding_;
    mutable std::optional<Own> own_;
    mutable QHash<QQuickItem*, Watch> watches_;
};

}  // namespace kestrove
