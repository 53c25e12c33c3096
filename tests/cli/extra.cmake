# The program that draws the example background picture of examples/.
add_executable(make_example ${CMAKE_SOURCE_DIR}/examples/make_example.cpp)
target_include_directories(make_example PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(make_example PRIVATE Qt6::Gui)
