// ClippedGradient: a rectangle as large as the item filled with a Gradient,
// drawn only inside a rounded outline given in the item's own coordinates
// (the outline may reach past the item's edges).
//
//   ClippedGradient { gradient: Theme.news_strip_shade
//                     outline: Qt.rect(1, 1 - y, parent.width - 2, parent.height - 2); outline_radius: 5 }
//
// Qt Quick clips only to rectangles, and a masked layer needs shaders and an
// offscreen pass. The gradient is painted on the CPU once for every change of
// its inputs and drawn as one texture (CpuTextureItem), so it keeps to a
// rounded outline the same way under the software renderer and under a GPU.
#pragma once

#include <QGradient>
#include <QPointer>
#include <QRectF>

#include "cpu_texture_item.h"

namespace kestrove {

class ClippedGradient : public CpuTextureItem {
    Q_OBJECT
    QML_ELEMENT
    // A QtQuick Gradient (its orientation and stops).
    Q_PROPERTY(QObject* gradient READ gradient WRITE set_gradient NOTIFY gradient_changed)
    Q_PROPERTY(QRectF outline READ outline WRITE set_outline NOTIFY outline_changed)
    Q_PROPERTY(qreal outline_radius READ outline_radius WRITE set_outline_radius NOTIFY outline_radius_changed)

public:
    explicit ClippedGradient(QQuickItem* parent = nullptr);

    QObject* gradient() const { return gradient_; }
    void set_gradient(QObject* gradient);
    QRectF outline() const { return outline_; }
    void set_outline(const QRectF& outline);
    qreal outline_radius() const { return outline_radius_; }
    void set_outline_radius(qreal radius);

    // The item's picture at the given device pixel ratio, premultiplied:
    // `stops` along its height, or along its width when `horizontal`.
    static QImage render(QSizeF size, const QGradientStops& stops, bool horizontal, const QRectF& outline,
                         qreal outline_radius, qreal pixel_ratio);

signals:
    void gradient_changed();
    void outline_changed();
    void outline_radius_changed();

protected:
    bool shows_nothing() const override { return !gradient_; }
    Painted paint(qreal pixel_ratio) const override;

private slots:
    void read_gradient();

private:
    QPointer<QObject> gradient_;
    QGradientStops stops_;  // the gradient's, read on the GUI thread
    bool horizontal_ = false;
    QRectF outline_;
    qreal outline_radius_ = 0;
};

}  // namespace kestrove
