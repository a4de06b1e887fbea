# The tool tests run the built programs.
if(TARGET tests_tools)
    foreach(program tidewick-admin tidewick-pack tidewick-shell wgpcomm)
        if(TARGET ${program})
            add_dependencies(tests_tools ${program})
        endif()
    endforeach()
endif()
