# Tests mirror src/: the .cpp files of tests/FOLDER form one GoogleTest program test_NAME that links the
# library of src/FOLDER. A folder may add its own targets in an extra.cmake beside its tests.
find_package(GTest REQUIRED)
find_package(ZLIB REQUIRED)
include(GoogleTest)

set(MARKPLATE_TEST_DATA_DIR ${CMAKE_SOURCE_DIR}/tests/data)

function(markplate_tests name dir)
  cmake_parse_arguments(T "WIDGETS" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${dir}/*.cpp)
  if(EXISTS ${CMAKE_SOURCE_DIR}/tests/${dir}/extra.cmake)
    include(${CMAKE_SOURCE_DIR}/tests/${dir}/extra.cmake)
  endif()
  if(NOT sources)
    return()
  endif()
  if(T_WIDGETS)
    list(APPEND sources ${CMAKE_SOURCE_DIR}/tests/ui_main.cpp)
  else()
    list(APPEND T_LIBS GTest::gtest_main)
  endif()
  add_executable(test_${name} ${sources})
  target_include_directories(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(test_${name} PRIVATE
    MARKPLATE_TEST_DATA_DIR="${MARKPLATE_TEST_DATA_DIR}"
    MARKPLATE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    MARKPLATE_EXE="$<TARGET_FILE:markplate>")
  target_link_libraries(test_${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock Qt6::Test ZLIB::ZLIB)
  gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

markplate_tests(host host LIBS mp_host)
markplate_tests(platform platform LIBS mp_platform)
markplate_tests(persistence persistence LIBS mp_persistence)
markplate_tests(raster raster LIBS mp_raster)
markplate_tests(model model LIBS mp_model)
markplate_tests(objects objects LIBS mp_objects)
markplate_tests(render render LIBS mp_render)
markplate_tests(settings settings LIBS mp_settings)
markplate_tests(expressions expressions LIBS mp_expressions)
# Widget tests need a QApplication: tests/ui_main.cpp provides main().
markplate_tests(dialogs dialogs WIDGETS LIBS mp_dialogs)
markplate_tests(expressions_ui expressions_ui WIDGETS LIBS mp_expressions_ui)
markplate_tests(printing printing WIDGETS LIBS mp_printing)
markplate_tests(editor editor LIBS mp_editor)
markplate_tests(editor_ui editor_ui WIDGETS LIBS mp_editor_ui)
markplate_tests(plugin plugin WIDGETS LIBS mp_plugin)
markplate_tests(layers layers)
markplate_tests(cli cli LIBS mp_platform mp_settings)
if(TARGET test_cli)
  add_dependencies(test_cli markplate)
endif()
