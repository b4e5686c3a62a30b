// The base of the effects painted on the CPU: one texture, painted anew after
// the item's size, its device pixel ratio or one of its inputs changed (on the
// render thread, while the GUI thread waits for it), and no node at all while
// the item has nothing to show. Such an effect needs no shader, no offscreen
// pass and no graphics context of its own, and it looks the same under the
// software renderer and under a GPU.
#pragma once

#include <QImage>
#include <QPointF>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace kestrove {

class CpuTextureItem : public QQuickItem {
    Q_OBJECT
    QML_ANONYMOUS

public:
    explicit CpuTextureItem(QQuickItem* parent = nullptr);

protected:
    // A premultiplied picture at the pixel ratio it was asked for, and where
    // its top left corner lies in the item's coordinates.
    struct Painted {
        QImage picture;
        QPointF origin;
    };

    // For the subclass's setters: the texture no longer shows the inputs.
    void changed();
    virtual bool shows_nothing() const = 0;
    virtual Painted paint(qreal pixel_ratio) const = 0;

    QSGNode* updatePaintNode(QSGNode* old_node, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    bool dirty_ = true;
};

}  // namespace kestrove
