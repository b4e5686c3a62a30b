// BoxShadow: the soft shadow of a rounded box as large as the item, drawn
// behind it: the box's shape blurred by a Gaussian of `radius` (a deviation
// of (radius + 1) / 3.3333, as Qt's own drop shadows use) and filled with
// `color`. It spreads `radius` past the item's edges on every side.
//
//   BoxShadow { anchors.fill: parent; corner_radius: 4; radius: 12; color: "#88e0a93e" }
//
// The shadow is blurred on the CPU once for every change of its inputs and
// drawn as one texture (CpuTextureItem), and nothing at all is drawn while its
// colour is transparent.
#pragma once

#include <QColor>
#include <QImage>

#include "cpu_texture_item.h"

namespace kestrove {

class BoxShadow : public CpuTextureItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal radius READ radius WRITE set_radius NOTIFY radius_changed)
    Q_PROPERTY(qreal corner_radius READ corner_radius WRITE set_corner_radius NOTIFY corner_radius_changed)
    Q_PROPERTY(QColor color READ color WRITE set_color NOTIFY color_changed)

public:
    explicit BoxShadow(QQuickItem* parent = nullptr);

    qreal radius() const { return radius_; }
    void set_radius(qreal radius);
    qreal corner_radius() const { return corner_radius_; }
    void set_corner_radius(qreal corner_radius);
    QColor color() const { return color_; }
    void set_color(const QColor& color);

    // The shadow's picture at the given device pixel ratio: the box's
    // outline blurred, premultiplied, `radius` larger than the box on every side.
    static QImage render(QSizeF box, qreal corner_radius, qreal radius, const QColor& color, qreal pixel_ratio);

signals:
    void radius_changed();
    void corner_radius_changed();
    void color_changed();

protected:
    bool shows_nothing() const override { return color_.alpha() == 0; }
    Painted paint(qreal pixel_ratio) const override;

private:
    qreal radius_ = 0;
    qreal corner_radius_ = 0;
    QColor color_ = Qt::transparent;
};

}  // namespace kestrove
