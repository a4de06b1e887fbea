# The tool tests run the built programs and load libwgpcomm.so: all are built first, and the
# simulator's and library's paths reach the tests as compile definitions.
if(TARGET tests_tools)
    foreach(program tidewick-admin tidewick-pack tidewick-shell tidewick-sim wgpcomm)
        if(TARGET ${program})
            add_dependencies(tests_tools ${program})
        endif()
    endforeach()
    target_compile_definitions(tests_tools PRIVATE
        TIDEWICK_SHELL_PROGRAM="$<TARGET_FILE:tidewick-shell>"
        TIDEWICK_WGPCOMM_FOLDER="$<TARGET_FILE_DIR:wgpcomm>")
endif()
