# The end-to-end games: the real tidewick against the real tidewick-shell, driven by X pointer
# events. They need an X display with OpenGL (CI runs ctest under xvfb-run), xdotool, ImageMagick
# and the media set; without them they report themselves skipped. Select them with `ctest -L e2e`;
# they hold the pointer, the display and port 6667, so they never run beside each other.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND AND TARGET tidewick)
    set(tw_e2e_script ${CMAKE_CURRENT_SOURCE_DIR}/e2e/play_game.py)
    # the pipe game carries the long monkey: three minutes of seeded random clicks, which may buy
    # further games while the credit lasts
    add_test(NAME e2e.pipe
        COMMAND ${Python3_EXECUTABLE} ${tw_e2e_script} --build ${CMAKE_BINARY_DIR} --kind pipe
            --name TIDE --hands 120 --monkey 180)
    add_test(NAME e2e.comma
        COMMAND ${Python3_EXECUTABLE} ${tw_e2e_script} --build ${CMAKE_BINARY_DIR} --kind comma
            --name REEF --hands 120)
    add_test(NAME e2e.automation
        COMMAND ${Python3_EXECUTABLE} ${tw_e2e_script} --build ${CMAKE_BINARY_DIR} --kind automation
            --name KELP --hands 120)
    set_tests_properties(e2e.pipe e2e.comma e2e.automation PROPERTIES
        LABELS e2e
        TIMEOUT 900
        SKIP_RETURN_CODE 77
        RESOURCE_LOCK "x-pointer;port-6667")
endif()
