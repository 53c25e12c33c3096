# The GIMP 2.10 bridge, markplate-gimp: built only when libgimp's development files are present.
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(GIMP2 QUIET gimp-2.0)
endif()
if(NOT GIMP2_FOUND)
  message(STATUS "libgimp2.0-dev not found: the GIMP bridge is not built")
  if(MARKPLATE_TESTS)
    add_test(NAME gimp_bridge COMMAND ${CMAKE_COMMAND} -E echo
      "skipped: libgimp2.0-dev is not installed (scripts/setup-deps.sh installs it)")
    set_tests_properties(gimp_bridge PROPERTIES SKIP_REGULAR_EXPRESSION "skipped:")
  endif()
  return()
endif()

# libgimp's pkg-config flags export every symbol of the executable (--export-dynamic); the bridge leaves
# that out so that the plug-in library it loads keeps its own copy of the project's code to itself.
find_package(Threads REQUIRED)
add_library(markplate_libgimp INTERFACE)
target_include_directories(markplate_libgimp SYSTEM INTERFACE ${GIMP2_INCLUDE_DIRS})
target_compile_options(markplate_libgimp INTERFACE ${GIMP2_CFLAGS_OTHER})
target_link_libraries(markplate_libgimp INTERFACE ${GIMP2_LINK_LIBRARIES} Threads::Threads)

# The protocol host and the host image record know nothing of GIMP.
add_library(mp_gimp_host STATIC
  ${CMAKE_SOURCE_DIR}/src/gimp/plugin_host.cpp ${CMAKE_SOURCE_DIR}/src/gimp/plugin_host.h
  ${CMAKE_SOURCE_DIR}/src/gimp/host_image.cpp ${CMAKE_SOURCE_DIR}/src/gimp/host_image.h)
target_include_directories(mp_gimp_host PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(mp_gimp_host PUBLIC mp_model ${CMAKE_DL_LIBS})

add_executable(markplate-gimp
  ${CMAKE_SOURCE_DIR}/src/gimp/markplate_gimp.cpp
  ${CMAKE_SOURCE_DIR}/src/gimp/gimp_drawable.cpp ${CMAKE_SOURCE_DIR}/src/gimp/gimp_drawable.h
  ${CMAKE_SOURCE_DIR}/src/gimp/batch_apply.cpp ${CMAKE_SOURCE_DIR}/src/gimp/batch_apply.h)
target_link_libraries(markplate-gimp PRIVATE mp_gimp_host mp_render markplate_libgimp)

if(MARKPLATE_TESTS)
  include(${CMAKE_SOURCE_DIR}/tests/gimp/extra.cmake)
endif()
