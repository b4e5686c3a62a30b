# Tests of the statistics panel, the news cards and the empty-news box.
kestrove_add_test(news_panel_qml_tests LABEL qml SOURCES
  news_card_text_test.cpp
  news_keys_test.cpp
  news_panel_test.cpp
  stats_panel_test.cpp
  LIBS kestrove_ui_test_support Qt6::QuickPrivate Qt6::GuiPrivate
)

# The real executable under Xvfb with the demo services' news and statistics.
kestrove_add_test(news_panel_e2e_tests LABEL e2e SOURCES
  news_panel_e2e_test.cpp
  LIBS kestrove_ui_test_support
)
add_dependencies(news_panel_e2e_tests kestrove-launcher)
