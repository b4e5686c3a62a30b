# Tests of the statistics panel, the news cards and the empty-news box.
kestrove_add_test(news_panel_qml_tests LABEL qml SOURCES
  news_panel_test.cpp
  stats_panel_test.cpp
  LIBS kestrove_ui_test_support
)

# Screenshots of the real window compared with reviewed pictures.
add_library(kestrove_ui_screenshots STATIC screenshot_compare.cpp screenshot_compare.h)
target_include_directories(kestrove_ui_screenshots PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(kestrove_ui_screenshots PUBLIC Qt6::Gui GTest::gtest)

# The real executable under Xvfb with the demo services' news and statistics.
kestrove_add_test(news_panel_e2e_tests LABEL e2e SOURCES
  news_panel_e2e_test.cpp
  LIBS kestrove_ui_screenshots
)
add_dependencies(news_panel_e2e_tests kestrove-launcher)
