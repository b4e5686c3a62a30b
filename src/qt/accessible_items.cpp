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

// A single-line field as Qt Quick exposes it, plus what it lacks there:
// setting its text, as a reader's "set value" does, as if the player typed it.
class EditableField final : public QAccessibleQuickItem, public QAccessibleEditableTextInterface {
public:
    using QAccessibleQuickItem::QAccessibleQuickItem;

    void deleteText(int start, int end) override { replaceText(start, end, {}); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int start, int end, const QString& text) override
    {
        QString current = item()->property("text").toString();
        start = qBound(0, start, int(current.size()));
        end = qBound(start, end, int(current.size()));
        item()->setProperty("text", current.replace(start, end - start, text));
    }

protected:
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::EditableTextInterface && role() == QAccessible::EditableText)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleQuickItem::interface_cast(type);
    }
};

QAccessibleInterface* window_items(const QString&, QObject* object)
{
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item || !QQuickItemPrivate::get(item)->isAccessible) return nullptr;
    if (item->inherits("QQuickText") || item->inherits("QQuickImage")) return new ReadOnlyItem(item);
    if (item->inherits("QQuickTextInput")) return new EditableField(item);
    // Everything else keeps the interface of its own module.
    return nullptr;
}

}  // namespace

void install_accessible_items()
{
    // Asked with the item's own class before Qt Quick's factory, which
    // answers only when asked with QQuickItem.
    QAccessible::installFactory(window_items);
}

}  // namespace kestrove
