# The RedM dialog, the cache button and its confirmation, the update prompt.
qt_target_qml_sources(kestrove_ui QML_FILES
  parts/CacheCleanButton.qml
  parts/CacheConfirmDialog.qml
  parts/RedmNotFoundDialog.qml
  parts/TextFieldMenu.qml
  parts/UpdateDialog.qml
)
