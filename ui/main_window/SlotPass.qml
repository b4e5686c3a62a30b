pragma Singleton
import QtQml

// The one step in which every DynamicSlot whose condition changed takes its
// new state, once the handler that changed it has returned. New instances
// come before released ones: two slots that take turns in one place (the
// cache button and its confirmation) then change without the column that
// holds them shrinking in between, which would pull a view scrolled to its
// end back by the released cell and leave it there.
QtObject {
    property var pending: []

    function request(slot) {
        if (!pending.includes(slot))
            pending.push(slot)
        Qt.callLater(apply)
    }

    function apply() {
        const slots = pending
        pending = []
        // A slot destroyed since its request reads as undefined, and the
        // write to it is ignored (in strict mode it would throw).
        for (const slot of slots)
            if (slot.condition)
                slot.active = true
        for (const slot of slots)
            if (!slot.condition)
                slot.active = false
    }
}
