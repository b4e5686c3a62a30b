/*
 * Renders BoxShadow's picture on the CPU. The rounded box is drawn into an alpha mask padded by
 * the blur reach, then spread by a normalized Gaussian kernel in two passes, once along rows and
 * once along columns. The result is filled with the colour as premultiplied ARGB. The setters
 * store a value, call changed() and emit their signal only when it differs, and paint() hands the
 * image to CpuTextureItem with an offset that centres it on the item.
 */
#include "box_shadow.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace kestrove {
namespace {

// One pass of a separable blur over a width x height plane of floats, along
// rows (step 1) or columns (step width); outside the plane counts as empty.
void blur_pass(const std::vector<float>& from, std::vector<float>& to, int width, int height, bool along_rows,
               const std::vector<float>& weights)
{
    // The kernel holds 2 * reach + 1 taps, so reach is the number of taps on each side of the
    // centre.
    const int reach = int(weights.size()) / 2;
    const int lines = along_rows ? height : width;
    const int length = along_rows ? width : height;
    // Rows are contiguous, so neighbours along a row are 1 apart and along a column width apart;
    // first is each line's starting index.
    const int step = along_rows ? 1 : width;
    for (int line = 0; line < lines; ++line) {
        const int first = along_rows ? line * width : line;
        for (int at = 0; at < length; ++at) {
            float sum = 0;
            // Taps past the plane's edge are skipped without renormalizing, which treats
            // everything outside as zero.
            const int low = std::max(0, at - reach);
            const int high = std::min(length - 1, at + reach);
            for (int other = low; other <= high; ++other)
                sum += from[std::size_t(first + other * step)] * weights[std::size_t(other - at + reach)];
            to[std::size_t(first + at * step)] = sum;
        }
    }
}

// How far the shadow reaches past the box, in device pixels.
int reach_of(qreal radius, qreal pixel_ratio) { return int(std::ceil(radius * pixel_ratio)); }

}  // namespace

BoxShadow::BoxShadow(QQuickItem* parent) : CpuTextureItem(parent) {}

void BoxShadow::set_radius(qreal radius)
{
    // Negative radii clamp to 0 before the equality test, so setting -3 on a zero radius is no
    // change.
    radius = std::max<qreal>(0, radius);
    if (radius == radius_) return;
    radius_ = radius;
    changed();
    emit radius_changed();
}

void BoxShadow::set_corner_radius(qreal corner_radius)
{
    if (corner_radius == corner_radius_) return;
    corner_radius_ = corner_radius;
    changed();
    emit corner_radius_changed();
}

void BoxShadow::set_color(const QColor& color)
{
    if (color == color_) return;
    color_ = color;
    changed();
    emit color_changed();
}

QImage BoxShadow::render(QSizeF box, qreal corner_radius, qreal radius, const QColor& color, qreal pixel_ratio)
{
    const double blur = radius * pixel_ratio;
    const int reach = reach_of(radius, pixel_ratio);
    // Rounding up keeps a fractional box inside the image: 10.3 wide at ratio 1 gives 11 columns,
    // while the rect below is still drawn 10.3 wide.
    const int box_width = int(std::ceil(box.width() * pixel_ratio));
    const int box_height = int(std::ceil(box.height() * pixel_ratio));
    // Example: a 100 x 50 box with radius 12 at ratio 2 gives reach 24 and a 248 x 148 image, with
    // the box taking the middle 200 x 100.
    const int width = box_width + 2 * reach;
    const int height = box_height + 2 * reach;

    QImage shape(width, height, QImage::Format_Alpha8);
    shape.fill(0);
    {
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        const double corner = corner_radius * pixel_ratio;
        // Inset by reach on every side, leaving room for the blur to spread out to the image
        // edges.
        painter.drawRoundedRect(QRectF(reach, reach, box.width() * pixel_ratio, box.height() * pixel_ratio), corner,
                                corner);
    }

    std::vector<float> plane(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        const uchar* line = shape.constScanLine(y);
        for (int x = 0; x < width; ++x) plane[std::size_t(y * width + x)] = float(line[x]) / 255.0f;
    }
    if (reach > 0) {
        // With blur 24 the deviation is 25 / 3.3333, about 7.5, so the kernel is cut off near 3.2
        // deviations.
        const double deviation = (blur + 1.0) / 3.3333;
        std::vector<float> weights(std::size_t(2 * reach + 1));
        double total = 0;
        for (int i = -reach; i <= reach; ++i) {
            const double weight = std::exp(-double(i * i) / (2 * deviation * deviation));
            weights[std::size_t(i + reach)] = float(weight);
            total += weight;
        }
        // Dividing by the total makes the taps sum to 1, so a fully covered area stays at alpha 1.
        for (float& weight : weights) weight = float(weight / total);
        std::vector<float> across(plane.size());
        blur_pass(plane, across, width, height, true, weights);
        // The column pass writes back into plane, which the colour loop reads.
        blur_pass(across, plane, width, height, false, weights);
    }

    QImage shadow(width, height, QImage::Format_ARGB32_Premultiplied);
    const float red = float(color.redF()), green = float(color.greenF()), blue = float(color.blueF());
    const float alpha = float(color.alphaF());
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Clamped because summed floats can land slightly outside 0..1.
            const float a = std::clamp(plane[std::size_t(y * width + x)], 0.0f, 1.0f) * alpha;
            // Each colour channel is multiplied by a, as Format_ARGB32_Premultiplied requires.
            line[x] = qRgba(qRound(red * a * 255), qRound(green * a * 255), qRound(blue * a * 255), qRound(a * 255));
        }
    }
    // This makes the image's logical size width / pixel_ratio, matching item units.
    shadow.setDevicePixelRatio(pixel_ratio);
    return shadow;
}

CpuTextureItem::Painted BoxShadow::paint(qreal pixel_ratio) const
{
    // Reach is rounded up in device pixels first, then turned back into item units: radius 1.3 at
    // ratio 1.5 gives 2 device pixels and an offset of about 1.33.
    const qreal reach = reach_of(radius_, pixel_ratio) / pixel_ratio;
    return {render(size(), corner_radius_, radius_, color_, pixel_ratio), QPointF(-reach, -reach)};
}

}  // namespace kestrove
