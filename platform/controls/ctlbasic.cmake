# Label, panel, group box, image, buttons, check box, edit and memo, over the window system's
# edit and button windows.
target_sources(tw_controls PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/buttons.cpp
  ${CMAKE_CURRENT_LIST_DIR}/buttonwnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/editwnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/extctrls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stdctrls.cpp
)

# On the headless screen; the GIF pictures are made with giflib's encoder.
tw_add_test(NAME controls_ctlbasic_tests
  SOURCES tests/stdctrls_test.cpp tests/edit_test.cpp tests/extctrls_test.cpp
          tests/ctlbasic_gallery_test.cpp
  LIBS tw_controls tw_headless ${TWGDI_JPEG_LIBRARY} ${TWGDI_GIF_LIBRARY}
  LABELS gui)
if(TARGET controls_ctlbasic_tests)
  target_include_directories(controls_ctlbasic_tests PRIVATE ${TWGDI_JPEG_INCLUDE}
                             ${TWGDI_GIF_INCLUDE})
endif()
