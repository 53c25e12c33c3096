# Without libFuzzer every fuzz target still builds, with a small driver that replays its saved corpus
# (fuzz/corpus/LAYER_TOPIC/) as a regular test.
if(NOT MARKPLATE_TESTS)
  return()
endif()
file(GLOB fuzz_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*.cpp)
foreach(source ${fuzz_sources})
  get_filename_component(stem ${source} NAME_WE)
  string(REGEX MATCH "^[a-z]+" layer ${stem})
  add_executable(replay_${stem} ${source} ${CMAKE_SOURCE_DIR}/fuzz/replay/replay_main.cpp)
  target_include_directories(replay_${stem} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(replay_${stem} PRIVATE mp_${layer})
  add_test(NAME fuzz_corpus_${stem} COMMAND replay_${stem} ${CMAKE_SOURCE_DIR}/fuzz/corpus/${stem})
endforeach()
