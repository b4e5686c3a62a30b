/*
 * Implements the DialogWindow helpers that reach into the live window. The confirmation flag is
 * read and written as a property of the window's root item, keys go to the window followed by a
 * settle, and a button's frame colours are compared under settle_until until both match.
 */
#include "dialog_fixture.h"

#include <QQmlProperty>
#include <QTest>

namespace kestrove::testing {

void DialogWindow::set_cache_confirm_visible(bool visible)
{
    QQmlProperty(w.quick(), "cache_confirm_visible").write(visible);
}

bool DialogWindow::cache_confirm_visible() const
{
    return QQmlProperty(w.quick(), "cache_confirm_visible").read().toBool();
}

void DialogWindow::type_text(const QString& text)
{
    // Each character travels as the key event's text with no key code, one click per character.
    for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, w.quick(), Qt::Key_unknown, QString(c), {});
    w.settle();
}

void DialogWindow::press(int key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(w.quick(), Qt::Key(key), modifiers);
    w.settle();
}

bool DialogWindow::frame_is(const QQuickItem* button, const QColor& background, const QColor& border)
{
    const QQuickItem* frame = child_named(button, "frame");
    // Both colours must match at the same check, so a frame caught mid-change does not count.
    return settle_until(w.quick(), [&] {
        return colour_of(frame, "color") == background && colour_of(frame, "border.color") == border;
    });
}

}  // namespace kestrove::testing
