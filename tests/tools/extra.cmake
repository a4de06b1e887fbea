# The simulator tests start tidewick-shell as a child process and load libwgpcomm.so: both are
# built first, and their paths reach the tests as compile definitions.
if(TARGET tests_tools)
    add_dependencies(tests_tools tidewick-shell wgpcomm)
    target_compile_definitions(tests_tools PRIVATE
        TIDEWICK_SHELL_PROGRAM="$<TARGET_FILE:tidewick-shell>"
        TIDEWICK_WGPCOMM_FOLDER="$<TARGET_FILE_DIR:wgpcomm>")
endif()
