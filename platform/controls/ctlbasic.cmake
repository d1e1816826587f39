# Label, panel, group box, image, buttons, check box, edit and memo, over the window system's
# edit and button windows.
target_sources(tw_controls PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/buttons.cpp
  ${CMAKE_CURRENT_LIST_DIR}/buttonwnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/editwnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/extctrls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stdctrls.cpp
)
