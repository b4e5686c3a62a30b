#include "accessible_items.h"

#include <QAccessible>
#include <QQuickItem>
#include <QtQuick/private/qaccessiblequickitem_p.h>
#include <QtQuick/private/qquickitem_p.h>

namespace kestrove {
namespace {

// Qt Quick's own interface of a text or a picture, less what a reader must
// not be offered there: the action interface and the focus stop of static
// texts. The role is read when asked: the interface is made as soon as the
// item's Accessible object exists, before its role is set.
class ReadOnlyItem final : public QAccessibleQuickItem {
public:
    using QAccessibleQuickItem::QAccessibleQuickItem;

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleQuickItem::state();
        if (read_only()) state.focusable = false;
        return state;
    }

protected:
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ActionInterface && read_only()) return nullptr;
        return QAccessibleQuickItem::interface_cast(type);
    }

private:
    bool read_only() const
    {
        const QAccessible::Role shown_as = role();
        return shown_as == QAccessible::StaticText || shown_as == QAccessible::Graphic;
    }
};

QAccessibleInterface* read_only_items(const QString&, QObject* object)
{
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item || !QQuickItemPrivate::get(item)->isAccessible) return nullptr;
    // Controls keep the interfaces of their own module.
    if (!item->inherits("QQuickText") && !item->inherits("QQuickImage")) return nullptr;
    return new ReadOnlyItem(item);
}

}  // namespace

void install_accessible_items()
{
    // Asked with the item's own class before Qt Quick's factory, which
    // answers only when asked with QQuickItem.
    QAccessible::installFactory(read_only_items);
}

}  // namespace kestrove
