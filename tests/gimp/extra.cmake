# Tests of the GIMP bridge, included from cmake/Gimp.cmake when libgimp is present.
# Stand-in plug-in libraries: a working one, one that registers nothing, one without entry points.
foreach(kind default SILENT NO_ENTRY_POINTS)
  if(kind STREQUAL "default")
    set(fake fake_markplate)
  else()
    string(TOLOWER "fake_markplate_${kind}" fake)
  endif()
  add_library(${fake} SHARED ${CMAKE_SOURCE_DIR}/tests/gimp/fake_plugin.c)
  target_include_directories(${fake} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  set_target_properties(${fake} PROPERTIES C_VISIBILITY_PRESET hidden)
  if(NOT kind STREQUAL "default")
    target_compile_definitions(${fake} PRIVATE FAKE_${kind})
  endif()
endforeach()

add_executable(test_gimp
  ${CMAKE_SOURCE_DIR}/tests/gimp/plugin_host_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/gimp/host_image_test.cpp)
target_include_directories(test_gimp PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(test_gimp PRIVATE
  MARKPLATE_FAKE_PLUGIN="$<TARGET_FILE:fake_markplate>"
  MARKPLATE_FAKE_SILENT="$<TARGET_FILE:fake_markplate_silent>"
  MARKPLATE_FAKE_NO_ENTRY_POINTS="$<TARGET_FILE:fake_markplate_no_entry_points>")
target_link_libraries(test_gimp PRIVATE mp_gimp_host GTest::gtest_main GTest::gtest)
add_dependencies(test_gimp fake_markplate fake_markplate_silent fake_markplate_no_entry_points)
gtest_discover_tests(test_gimp DISCOVERY_MODE PRE_TEST)

# GIMP itself, driven by a batch script: one program, one ctest entry, since starting GIMP is slow.
add_executable(test_gimp_bridge ${CMAKE_SOURCE_DIR}/tests/gimp/gimp_bridge_test.cpp)
target_compile_definitions(test_gimp_bridge PRIVATE
  MARKPLATE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  MARKPLATE_BUILD_DIR="${CMAKE_BINARY_DIR}"
  MARKPLATE_EXE="$<TARGET_FILE:markplate>"
  MARKPLATE_FAKE_PLUGIN="$<TARGET_FILE:fake_markplate>")
target_link_libraries(test_gimp_bridge PRIVATE GTest::gtest_main GTest::gtest Qt6::Gui)
add_dependencies(test_gimp_bridge markplate markplate-gimp fake_markplate)
add_test(NAME GimpBridge COMMAND test_gimp_bridge)
set_tests_properties(GimpBridge PROPERTIES TIMEOUT 900 SKIP_REGULAR_EXPRESSION "GIMP is not installed")

add_executable(x_screenshot ${CMAKE_SOURCE_DIR}/tests/gimp/x_screenshot.cpp)
target_link_libraries(x_screenshot PRIVATE Qt6::Gui)

# GIMP with its windows on an X server of the test's own, driven with xdotool; needs the real plug-in.
if(TARGET Markplate)
  add_executable(test_gimp_editor ${CMAKE_SOURCE_DIR}/tests/gimp/gimp_editor_test.cpp)
  target_compile_definitions(test_gimp_editor PRIVATE
    MARKPLATE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    MARKPLATE_BUILD_DIR="${CMAKE_BINARY_DIR}"
    MARKPLATE_PLUGIN_LIBRARY="$<TARGET_FILE:Markplate>"
    MARKPLATE_SCREENSHOT="$<TARGET_FILE:x_screenshot>")
  target_link_libraries(test_gimp_editor PRIVATE GTest::gtest_main GTest::gtest Qt6::Gui)
  add_dependencies(test_gimp_editor markplate-gimp Markplate x_screenshot)
  add_test(NAME GimpEditor COMMAND test_gimp_editor)
  set_tests_properties(GimpEditor PROPERTIES TIMEOUT 900 SKIP_REGULAR_EXPRESSION "is not installed")
endif()
