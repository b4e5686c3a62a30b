# The statistics panel, the news cards and the empty-news box.
qt_target_qml_sources(kestrove_ui QML_FILES
  parts/NewsCard.qml
  parts/NewsEmptyPlaceholder.qml
  parts/StatCard.qml
  parts/StatsIndicatorBox.qml
  parts/StatsPanel.qml
)
