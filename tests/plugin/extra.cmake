# The plug-in library as a host sees it: its exports, and a host written in C that loads it with dlopen.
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
endif()
