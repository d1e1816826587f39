# The list view with its header, the combo box, the tree view and the folder tree: each a window
# class of its own (sys*.cpp) with the class library's wrapper over it.
target_sources(tw_controls PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/commctrl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sysheader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/syslistview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/listview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/syscombobox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/combobox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/systreeview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/treeview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shellctrls.cpp)

tw_add_test(NAME controls_ctllists_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/listview_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/combobox_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/treeview_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/gallery_test.cpp
  LIBS tw_controls tw_headless
  LABELS gui)
