/*
 * Turns a QML Gradient object into a cached list of stops and an orientation, and paints them
 * inside a rounded, antialiased outline into an image for CpuTextureItem. Each setter and each
 * updated() signal from the gradient ends in changed(), so the base class paints anew at its next
 * node update. paint() hands the cached values to the static render(), which needs no item of its
 * own.
 */
#include "clipped_gradient.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQmlListReference>
#include <cmath>

namespace kestrove {

ClippedGradient::ClippedGradient(QQuickItem* parent) : CpuTextureItem(parent) {}

void ClippedGradient::set_gradient(QObject* gradient)
{
    // Setting the same object again keeps the existing connection and the cached stops.
    if (gradient == gradient_) return;
    // Drops only the connections from the old gradient to this item, so a replaced gradient no
    // longer triggers repaints.
    if (gradient_) disconnect(gradient_, nullptr, this, nullptr);
    gradient_ = gradient;
    // A Gradient tells of a change to any of its stops.
    if (gradient_) connect(gradient_, SIGNAL(updated()), this, SLOT(read_gradient()));
    // Reads the new gradient at once; with null the stops stay empty.
    read_gradient();
    emit gradient_changed();
}

void ClippedGradient::read_gradient()
{
    stops_.clear();
    // Reset first so that a null gradient leaves no stale stops or orientation behind.
    horizontal_ = false;
    if (gradient_) {
        // Any orientation other than Qt::Horizontal counts as vertical.
        horizontal_ = gradient_->property("orientation").toInt() == Qt::Horizontal;
        QQmlListReference stops(gradient_, "stops");
        for (qsizetype i = 0; i < stops.count(); ++i)
            stops_.append({stops.at(i)->property("position").toReal(), stops.at(i)->property("color").value<QColor>()});
    }
    changed();
}

void ClippedGradient::set_outline(const QRectF& outline)
{
    if (outline == outline_) return;
    outline_ = outline;
    changed();
    emit outline_changed();
}

void ClippedGradient::set_outline_radius(qreal radius)
{
    if (radius == outline_radius_) return;
    outline_radius_ = radius;
    changed();
    emit outline_radius_changed();
}

QImage ClippedGradient::render(QSizeF size, const QGradientStops& stops, bool horizontal, const QRectF& outline,
                               qreal outline_radius, qreal pixel_ratio)
{
    // Rounded up so the image covers the whole item, e.g. a width of 100.5 at ratio 1.5 is 150.75
    // and becomes 151 pixels.
    const int width = int(std::ceil(size.width() * pixel_ratio));
    const int height = int(std::ceil(size.height() * pixel_ratio));
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // With no stops the image stays fully transparent.
    if (!stops.isEmpty()) {
        // Runs from the top edge to the bottom edge, or from the left edge
        // to the right one, as a Rectangle's gradient does.
        QLinearGradient fill(0, 0, horizontal ? size.width() * pixel_ratio : 0, horizontal ? 0 : size.height() * pixel_ratio);
        for (const auto& [at, colour] : stops) fill.setColorAt(at, colour);
        QPainterPath shape;
        // The outline and radius are in item units; scaling by the ratio puts them in image
        // pixels, e.g. a rect at (1, -3) sized 98×38 at ratio 2 becomes (2, -6) sized 196×76, and
        // whatever falls outside the image is not drawn.
        const QRectF scaled(outline.topLeft() * pixel_ratio, outline.size() * pixel_ratio);
        shape.addRoundedRect(scaled, outline_radius * pixel_ratio, outline_radius * pixel_ratio);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(shape, fill);
    }
    image.setDevicePixelRatio(pixel_ratio);
    return image;
}

CpuTextureItem::Painted ClippedGradient::paint(qreal pixel_ratio) const
{
    // The origin is zero because the picture covers the item from its top left corner.
    return {render(size(), stops_, horizontal_, outline_, outline_radius_, pixel_ratio), QPointF(0, 0)};
}

}  // namespace kestrove
