# Screen pictures for tests: the capture helper (any test program may link it) and one contact
# sheet of every saved picture, <build>/screens-sheet.png.
add_library(tidewick_screencapture STATIC ${CMAKE_CURRENT_SOURCE_DIR}/game/ScreenCapture.cpp)
target_link_libraries(tidewick_screencapture PUBLIC tidewick_testsupport)
foreach(program tests_game tests_poker)
    if(TARGET ${program})
        target_link_libraries(${program} PRIVATE tidewick_screencapture)
    endif()
endforeach()

find_program(TW_MONTAGE montage)
if(TW_MONTAGE)
    add_custom_target(screens-sheet
        COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/game/ScreenSheet.sh ${CMAKE_BINARY_DIR}/screens
            ${CMAKE_BINARY_DIR}/screens-sheet.png
        VERBATIM)
endif()

# The program tests run the built game and operator tool.
if(TARGET tests_game)
    add_dependencies(tests_game tidewick tidewick-admin)
endif()
