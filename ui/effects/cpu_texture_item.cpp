/*
 * Keeps one image node per item and rebuilds its texture only while dirty_ is set, which
 * changed(), a new size and a new device pixel ratio all do.
 */
#include "cpu_texture_item.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

namespace kestrove {

CpuTextureItem::CpuTextureItem(QQuickItem* parent) : QQuickItem(parent)
{
    // Without this flag updatePaintNode is never called.
    setFlag(ItemHasContents);
}

void CpuTextureItem::changed()
{
    dirty_ = true;
    update();
}

void CpuTextureItem::geometryChange(const QRectF& new_geometry, const QRectF& old_geometry)
{
    QQuickItem::geometryChange(new_geometry, old_geometry);
    // A move alone keeps the texture; only a new size needs painting.
    if (new_geometry.size() != old_geometry.size()) changed();
}

void CpuTextureItem::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemDevicePixelRatioHasChanged) changed();
}

QSGNode* CpuTextureItem::updatePaintNode(QSGNode* old_node, UpdatePaintNodeData*)
{
    // Returning null removes the picture; a later call then builds a fresh node.
    if (shows_nothing() || width() <= 0 || height() <= 0 || !window()) {
        delete old_node;
        return nullptr;
    }
    auto* node = static_cast<QSGImageNode*>(old_node);
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        // A fresh node has no texture yet, so it is painted even if no input changed.
        dirty_ = true;
    }
    if (dirty_) {
        const qreal ratio = window()->effectiveDevicePixelRatio();
        const Painted painted = paint(ratio);
        node->setTexture(window()->createTextureFromImage(painted.picture));
        // Dividing by the ratio turns device pixels back into item units.
        node->setRect(QRectF(painted.origin, QSizeF(painted.picture.size()) / ratio));
        dirty_ = false;
    }
    return node;
}

}  // namespace kestrove
