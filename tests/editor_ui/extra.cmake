# The template palette: the window tests load the palette built beside the program.
cmake_language(DEFER CALL add_dependencies test_editor_ui palettes)
