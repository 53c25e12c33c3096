# The clipboard between the editor and programs that are not ours (xclip, rsvg-convert) on a real X server.
add_executable(clipboard_probe ${CMAKE_SOURCE_DIR}/tests/editor_ui/clipboard_xvfb/clipboard_probe.cpp)
target_include_directories(clipboard_probe PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(clipboard_probe PRIVATE mp_editor_ui Qt6::Widgets)
add_test(NAME editor_clipboard_xvfb
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/plugin/e2e/with_xvfb.sh
    bash ${CMAKE_SOURCE_DIR}/tests/editor_ui/clipboard_xvfb/clipboard_xvfb_test.sh $<TARGET_FILE:clipboard_probe>)
set_tests_properties(editor_clipboard_xvfb PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)

# The template palette: the window tests load the palette built beside the program.
cmake_language(DEFER CALL add_dependencies test_editor_ui palettes)

# A template dragged from the palette in the real `markplate edit` on Xvfb, checked on the written image.
if(TARGET Markplate)
  add_executable(palette_probe ${CMAKE_SOURCE_DIR}/tests/editor_ui/palette_e2e/palette_probe.cpp)
  target_link_libraries(palette_probe PRIVATE Qt6::Gui)
  add_dependencies(palette_probe palettes)
  add_test(NAME editor_ui_palette_drag_xvfb
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/plugin/e2e/with_xvfb.sh bash ${CMAKE_SOURCE_DIR}/tests/editor_ui/palette_e2e/palette_xvfb_test.sh
      $<TARGET_FILE:markplate> $<TARGET_FILE:drawing_probe> $<TARGET_FILE:palette_probe>)
  set_tests_properties(editor_ui_palette_drag_xvfb PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)

  # The zoom box typed into with real key events in the real `markplate edit` on Xvfb.
  add_test(NAME editor_ui_zoom_box_xvfb
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/plugin/e2e/with_xvfb.sh bash ${CMAKE_SOURCE_DIR}/tests/editor_ui/zoom_box_xvfb/zoom_box_xvfb_test.sh
      $<TARGET_FILE:markplate> $<TARGET_FILE:drawing_probe>)
  set_tests_properties(editor_ui_zoom_box_xvfb PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)

  # The editor at twice the scale: the window fits the screen, the canvas shows whole image pixels.
  add_test(NAME editor_ui_hidpi_xvfb
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/plugin/e2e/with_xvfb.sh bash ${CMAKE_SOURCE_DIR}/tests/editor_ui/hidpi_xvfb/hidpi_xvfb_test.sh
      $<TARGET_FILE:markplate> $<TARGET_FILE:drawing_probe>)
  set_tests_properties(editor_ui_hidpi_xvfb PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
endif()
