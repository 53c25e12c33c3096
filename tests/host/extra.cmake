# The host protocol header must compile on its own, as C and as C++, natively and (where a multilib
# compiler is installed) as a 32-bit build, where its static assertions check the host's exact layouts.
set(host_protocol_header ${CMAKE_SOURCE_DIR}/src/host/host_protocol.h)
add_test(NAME host_protocol_header_c
  COMMAND ${CMAKE_C_COMPILER} -std=c11 -Wall -Wextra -Werror -fsyntax-only -x c ${host_protocol_header})
add_test(NAME host_protocol_header_cxx
  COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -Wall -Wextra -Werror -fsyntax-only -x c++ ${host_protocol_header})

file(WRITE ${CMAKE_BINARY_DIR}/m32_probe.c "#include <stdint.h>\n#include <stddef.h>\nint probe;\n")
execute_process(
  COMMAND ${CMAKE_C_COMPILER} -m32 -fsyntax-only ${CMAKE_BINARY_DIR}/m32_probe.c
  RESULT_VARIABLE host_protocol_m32_result
  OUTPUT_QUIET ERROR_QUIET)
if(host_protocol_m32_result EQUAL 0)
  add_test(NAME host_protocol_header_c_m32
    COMMAND ${CMAKE_C_COMPILER} -m32 -std=c11 -Wall -Wextra -Werror -fsyntax-only -x c ${host_protocol_header})
  add_test(NAME host_protocol_header_cxx_m32
    COMMAND ${CMAKE_CXX_COMPILER} -m32 -std=c++20 -Wall -Wextra -Werror -fsyntax-only -x c++ ${host_protocol_header})
else()
  message(STATUS "No 32-bit compiler (g++-multilib): the 32-bit host protocol check is skipped")
endif()
