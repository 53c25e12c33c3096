# The plug-in library as hosts see it: its exports, a host written in C that loads it with dlopen, and the
# real `markplate edit` on a real X server driven with xdotool.
if(TARGET Markplate)
  add_test(NAME plugin_exports COMMAND sh ${CMAKE_SOURCE_DIR}/tests/plugin/check_exports.sh $<TARGET_FILE:Markplate>)

  add_executable(plugin_host_test ${CMAKE_SOURCE_DIR}/tests/plugin/c_host/host_test.c
    ${CMAKE_SOURCE_DIR}/tests/plugin/c_host/host_driver.cpp)
  target_link_libraries(plugin_host_test PRIVATE Qt6::Widgets Qt6::Test ${CMAKE_DL_LIBS})
  add_dependencies(plugin_host_test Markplate)
  foreach(mode none widgets gui exit)
    add_test(NAME plugin_c_host_${mode} COMMAND plugin_host_test $<TARGET_FILE:Markplate> ${mode})
    set_tests_properties(plugin_c_host_${mode} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 150)
  endforeach()

  # A stand-in plug-in for the host side of markplate edit.
  add_library(fake_plugin MODULE ${CMAKE_SOURCE_DIR}/tests/plugin/fake_plugin/fake_plugin.c)
  set_target_properties(fake_plugin PROPERTIES C_VISIBILITY_PRESET hidden)
  # test_plugin runs both; it is defined after this file, hence deferred.
  cmake_language(DEFER CALL add_dependencies test_plugin fake_plugin markplate)

  add_executable(window_probe ${CMAKE_SOURCE_DIR}/tests/plugin/e2e/window_probe.cpp)
  target_link_libraries(window_probe PRIVATE Qt6::Gui)
  add_executable(drawing_probe ${CMAKE_SOURCE_DIR}/tests/plugin/e2e/drawing_probe.cpp)
  target_link_libraries(drawing_probe PRIVATE mp_editor_ui Qt6::Widgets)
  set(with_xvfb bash ${CMAKE_SOURCE_DIR}/tests/plugin/e2e/with_xvfb.sh)
  add_test(NAME plugin_edit_window_xvfb
    COMMAND ${with_xvfb} bash ${CMAKE_SOURCE_DIR}/tests/plugin/e2e/edit_window_test.sh $<TARGET_FILE:markplate>
      $<TARGET_FILE:window_probe> ${CMAKE_SOURCE_DIR}/examples/example.png)
  add_test(NAME plugin_edit_drawing_xvfb
    COMMAND ${with_xvfb} bash ${CMAKE_SOURCE_DIR}/tests/plugin/e2e/edit_drawing_test.sh $<TARGET_FILE:markplate>
      $<TARGET_FILE:drawing_probe>)
  add_test(NAME plugin_edit_group_xvfb
    COMMAND ${with_xvfb} bash ${CMAKE_SOURCE_DIR}/tests/plugin/e2e/edit_group_test.sh $<TARGET_FILE:markplate>
      $<TARGET_FILE:drawing_probe>)
  add_test(NAME plugin_edit_export_render_xvfb
    COMMAND ${with_xvfb} bash ${CMAKE_SOURCE_DIR}/tests/plugin/e2e/edit_export_render_test.sh
      $<TARGET_FILE:markplate> $<TARGET_FILE:drawing_probe> ${CMAKE_SOURCE_DIR}/examples/example.png)
  add_test(NAME plugin_edit_desktop_xvfb
    COMMAND ${with_xvfb} bash ${CMAKE_SOURCE_DIR}/tests/plugin/e2e/edit_desktop_test.sh $<TARGET_FILE:markplate>
      $<TARGET_FILE:drawing_probe>)
  # On Wayland (weston): a test hook preloaded into the editor plays the input where no program can send it.
  add_library(session_hook MODULE ${CMAKE_SOURCE_DIR}/tests/plugin/e2e/session_hook.cpp)
  target_link_libraries(session_hook PRIVATE Qt6::Widgets Qt6::Test)
  add_test(NAME plugin_edit_wayland
    COMMAND ${with_xvfb} bash ${CMAKE_SOURCE_DIR}/tests/plugin/e2e/edit_wayland_test.sh $<TARGET_FILE:markplate>
      $<TARGET_FILE:drawing_probe> $<TARGET_FILE:session_hook>)
  # The host's X window owns the library's windows: only a real X server has window ids.
  add_test(NAME plugin_c_host_owner_xvfb
    COMMAND ${with_xvfb} $<TARGET_FILE:plugin_host_test> $<TARGET_FILE:Markplate> owner)
  set_tests_properties(plugin_edit_window_xvfb plugin_edit_drawing_xvfb plugin_edit_group_xvfb
    plugin_edit_export_render_xvfb plugin_edit_desktop_xvfb plugin_edit_wayland plugin_c_host_owner_xvfb
    PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
endif()
