# The program tests run the built game and operator tool.
if(TARGET tests_game)
    add_dependencies(tests_game tidewick tidewick-admin)
endif()
