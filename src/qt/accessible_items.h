// What assistive technology may do with the window's items: read its texts,
// pictures and news cards, nothing more, and set the text of its field.
#pragma once

namespace kestrove {

// From here on the window's texts and pictures offer assistive technology
// no action (Qt Quick offers "SetFocus" on every static text) and no focus
// stop, the news cards (list items) no action, and a text field lets it
// replace its text (Qt Quick offers no way); every other item keeps Qt
// Quick's own accessibility. Call before the scene is loaded: an item's
// interface is made with its Accessible object.
void install_accessible_items();

}  // namespace kestrove
