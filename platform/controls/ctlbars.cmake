# The bars: track bar, tab and page controls, tool bar, status bar.
target_sources(tw_controls PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/barbase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trackbar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/statusbar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tabs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/toolbar.cpp
)

tw_add_test(NAME controls_ctlbars_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/trackbar_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/statusbar_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/tabs_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/toolbar_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/bars_gallery_test.cpp
  LIBS tw_controls tw_headless
  LABELS gui)
