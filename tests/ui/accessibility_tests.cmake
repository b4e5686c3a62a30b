# The live tree offscreen and the real executable read through AT-SPI.
kestrove_add_test(accessibility_qml_tests LABEL qml SOURCES
  accessibility_test.cpp
  LIBS kestrove_ui_test_support
)

# The real executable under Xvfb, read through AT-SPI on a private session bus.
kestrove_add_test(accessibility_e2e_tests LABEL e2e SOURCES
  accessibility_e2e_test.cpp
  LIBS kestrove_ui_test_support
)
add_dependencies(accessibility_e2e_tests kestrove-launcher)
