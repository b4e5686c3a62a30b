# Tests of the RedM dialog, the cache button and its confirmation, the update prompt.
kestrove_add_test(dialog_qml_tests LABEL qml SOURCES
  dialog_fixture.cpp
  redm_dialog_test.cpp
  cache_dialogs_test.cpp
  update_dialog_test.cpp
  dialog_busy_test.cpp
  LIBS kestrove_ui_test_support
)
