import QtQuick

// A place in the window for a sub-tree that exists only while `condition`
// holds: a fresh instance from its defaults each time the condition turns
// true, released with all its state when it turns false. A change applies
// after the handler that caused it has returned (a button may hide itself
// from its own click), and a condition that flips back before then leaves
// the instance alone. Inside a BoxLayout it is a cell only while it holds
// an instance.
Loader {
    property bool condition: false

    active: false
    Component.onCompleted: active = condition
    onConditionChanged: Qt.callLater(apply_condition)

    function apply_condition() {
        active = condition
    }
}
