import QtQuick

// A place in the window for a sub-tree that exists only while `condition`
// holds: a fresh instance from its defaults each time the condition turns
// true, released with all its state when it turns false. A change applies
// after the handler that caused it has returned, together with every other
// slot's (SlotPass), and a condition that flips back before then leaves the
// instance alone. Inside a BoxLayout it is a cell only while it holds an
// instance.
Loader {
    id: dynamic_slot

    property bool condition: false

    active: false
    Component.onCompleted: active = condition
    onConditionChanged: SlotPass.request(dynamic_slot)
}
