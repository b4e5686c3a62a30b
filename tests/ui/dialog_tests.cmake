# Tests of the RedM dialog, the cache button and its confirmation, the update prompt.
kestrove_add_test(dialog_qml_tests LABEL qml SOURCES
  dialog_fixture.cpp
  redm_dialog_test.cpp
  cache_dialogs_test.cpp
  update_dialog_test.cpp
  dialog_busy_test.cpp
  LIBS kestrove_ui_test_support
)

# The real executable under Xvfb.
kestrove_add_test(dialog_e2e_tests LABEL e2e SOURCES
  dialogs_e2e_test.cpp
  LIBS kestrove_ui_test_support kestrove_game_test_support
)
add_dependencies(dialog_e2e_tests kestrove-launcher)
target_include_directories(dialog_e2e_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/game)
