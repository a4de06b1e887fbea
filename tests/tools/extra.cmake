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
    # the simulator runs as a child through the shell process of the support library
    target_link_libraries(tests_tools PRIVATE tidewick_support)
    # the payout lab's page is written by its report library, which these tests call directly
    if(TARGET tidewick_sim_report)
        target_link_libraries(tests_tools PRIVATE tidewick_sim_report)
    endif()
endif()

# The game program attaching to the simulator: the game dials the platform's fixed ports (6667 and
# 7475), so this runs in a program of its own that holds those ports, like the end-to-end games,
# and never beside them.
if(TARGET tests_tools)
    add_executable(tests_game_attach ${CMAKE_CURRENT_SOURCE_DIR}/tools/GameAttach.cpp)
    target_link_libraries(tests_game_attach PRIVATE tidewick_testsupport tidewick_support GTest::gtest_main)
    foreach(program tidewick tidewick-admin tidewick-shell wgpcomm)
        if(TARGET ${program})
            add_dependencies(tests_game_attach ${program})
        endif()
    endforeach()
    target_compile_definitions(tests_game_attach PRIVATE
        TIDEWICK_SHELL_PROGRAM="$<TARGET_FILE:tidewick-shell>"
        TIDEWICK_WGPCOMM_FOLDER="$<TARGET_FILE_DIR:wgpcomm>")
    gtest_discover_tests(tests_game_attach DISCOVERY_MODE PRE_TEST
        PROPERTIES TIMEOUT 300 RESOURCE_LOCK port-6667)
endif()

# The payout lab's page in a real browser: headless Chromium opens report.html of short lab runs,
# reads the rendered numbers against report.json and watches every request the page makes;
# screenshots go to build/screens/. Skipped (77) only when Chromium is not installed.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND AND TARGET tidewick-sim)
    add_test(NAME SimPage.Browser
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tools/sim_page_browser.py
            --build ${CMAKE_BINARY_DIR})
    set_tests_properties(SimPage.Browser PROPERTIES
        LABELS browser
        TIMEOUT 300
        SKIP_RETURN_CODE 77)
endif()

# The cabinet's page in a real browser: headless Chromium opens the page tidewick-admin report
# writes from a variable folder the lab played into (and one with damaged files), reads the
# rendered numbers against the files and watches every request the page makes; screenshots go
# to build/screens/. Skipped (77) only when Chromium is not installed.
if(Python3_FOUND AND TARGET tidewick-sim AND TARGET tidewick-admin)
    add_test(NAME AdminReport.Browser
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tools/cabinet_page_browser.py
            --build ${CMAKE_BINARY_DIR})
    set_tests_properties(AdminReport.Browser PROPERTIES
        LABELS browser
        TIMEOUT 300
        SKIP_RETURN_CODE 77)
endif()
