// The launcher's window offscreen with its dialogs: the instance a slot
// holds, typed keys, and the frame colours of a dialog's buttons.
#pragma once

#include <QColor>
#include <QQuickItem>
#include <QString>
#include <cmath>
#include <gtest/gtest.h>

#include "window_probe.h"

namespace kestrove::testing {

inline const QColor box_colour("#1c1610"), hover_colour("#261e14"), line_colour("#3e3223"),
    bronze_colour("#8a6a33"), gold_colour("#e0a93e"), red_colour("#c8362a");

inline double natural_width(const QQuickItem* text) { return std::ceil(text->implicitWidth() - 1e-4); }
inline double natural_height(const QQuickItem* text) { return std::ceil(text->implicitHeight() - 1e-4); }
inline QQuickItem* child_named(const QQuickItem* parent, const char* name)
{
    return parent ? parent->findChild<QQuickItem*>(name) : nullptr;
}

class DialogWindow : public ::testing::Test {
protected:
    // The item a slot holds, or null while it holds none.
    QQuickItem* in_slot(const char* slot) const
    {
        return qobject_cast<QQuickItem*>(w.item(slot)->property("item").value<QObject*>());
    }
    void set_cache_confirm_visible(bool visible);
    bool cache_confirm_visible() const;

    // Keys typed into whatever has the focus, one character at a time.
    void type_text(const QString& text);
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    void pointer_away() { hover(w.quick(), {700, 400}); }
    bool frame_is(const QQuickItem* button, const QColor& background, const QColor& border);

    LiveWindow w;
};

}  // namespace kestrove::testing
