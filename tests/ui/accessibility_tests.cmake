# The live tree offscreen and the real executable read through AT-SPI.
kestrove_add_test(accessibility_qml_tests LABEL qml SOURCES
  accessibility_test.cpp
  LIBS kestrove_ui_test_support
)
