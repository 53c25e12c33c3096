# The layer check: every #include under src/ stays within the libraries its own library links.
add_test(NAME Layers.IncludesStayWithinTheLinkGraph
         COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/check_layers.cmake)
# Without the link from the lines to the object model, the lines' includes of it are caught.
add_test(NAME Layers.ARemovedLinkIsCaught
         COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DDROP_LINK=mp_objects:mp_model
                 -P ${CMAKE_CURRENT_LIST_DIR}/check_layers.cmake)
set_tests_properties(Layers.ARemovedLinkIsCaught PROPERTIES PASS_REGULAR_EXPRESSION
  "src/objects/[a-z_]+\\.(h|cpp) includes model/[a-z_]+\\.h of mp_model, which mp_objects does not link")
# An include upward and a file in a folder that no library builds.
add_test(NAME Layers.UpwardIncludesAndStrayFoldersAreCaught
         COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_CURRENT_LIST_DIR}/fixture
                 -P ${CMAKE_CURRENT_LIST_DIR}/check_layers.cmake)
set_tests_properties(Layers.UpwardIncludesAndStrayFoldersAreCaught PROPERTIES PASS_REGULAR_EXPRESSION
  "src/high/inner/nested.h is in a folder that no library builds\n *src/low/low.h includes high/high.h of mp_high, which mp_low does not link")
# Two headers of one library that include each other.
add_test(NAME Layers.HeaderRingsWithinALibraryAreCaught
         COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_CURRENT_LIST_DIR}/fixture
                 -P ${CMAKE_CURRENT_LIST_DIR}/check_layers.cmake)
set_tests_properties(Layers.HeaderRingsWithinALibraryAreCaught PROPERTIES PASS_REGULAR_EXPRESSION
  "headers include each other in a ring: src/high/ring_a\\.h -> src/high/ring_b\\.h -> src/high/ring_a\\.h")
