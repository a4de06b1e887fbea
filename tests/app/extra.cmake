# The program tests run the built game and operator tool.
if(TARGET tests_app)
    add_dependencies(tests_app tidewick tidewick-admin)
endif()
