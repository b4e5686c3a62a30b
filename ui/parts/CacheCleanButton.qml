import QtQuick
import Kestrove.Ui

// "Limpar cache do RedM". A click only asks for the confirmation, which takes
// this button's place; the clean itself starts from there. Inert and half
// transparent while `busy`.
ActionButton {
    objectName: "cache_button"
    label: "Limpar cache do RedM"
    icon: Theme.pictures.cache_clean
    follows_busy: true
}
