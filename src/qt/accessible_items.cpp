#include "accessible_items.h"

#include <QAccessible>
#include <QQuickItem>
#include <QtQuick/private/qaccessiblequickitem_p.h>
#include <QtQuick/private/qquickitem_p.h>

namespace kestrove {
namespace {

// Qt Quick's own interface of an item, less what a reader must not be
// offered on what is only read: the action interface of texts, pictures and
// news cards, and the focus stop of static texts and pictures (a card takes
// the focus from the list, never from a reader). The role is read when
// asked: the interface is made as soon as the item's Accessible object
// exists, before its role is set.
class ReadOnlyItem final : public QAccessibleQuickItem {
public:
    using QAccessibleQuickItem::QAccessibleQuickItem;

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleQuickItem::state();
        if (shown_as_text_or_picture()) state.focusable = false;
        return state;
    }

protected:
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ActionInterface && (shown_as_text_or_picture() || role() == QAccessible::ListItem))
            return nullptr;
        return QAccessibleQuickItem::interface_cast(type);
    }

private:
    bool shown_as_text_or_picture() const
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
    if (item->inherits("QQuickTextInput")) return new EditableField(item);
    // Qt Quick's own interface but for the actions and focus stops above;
    // every other role is left as it is there.
    return new ReadOnlyItem(item);
}

}  // namespace

void install_accessible_items()
{
    // Asked with the item's own class before Qt Quick's factory, which
    // answers only when asked with QQuickItem.
    QAccessible::installFactory(window_items);
}

}  // namespace kestrove
