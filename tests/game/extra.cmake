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
        COMMAND sh -c "ls ${CMAKE_BINARY_DIR}/screens/*.png >/dev/null 2>&1 || { echo 'screens-sheet: no pictures in ${CMAKE_BINARY_DIR}/screens (run the tests first)'; exit 1; }; ${TW_MONTAGE} -label '%t' -pointsize 14 -geometry 400x300+6+6 -tile 3x -background '#303030' -fill white ${CMAKE_BINARY_DIR}/screens/*.png ${CMAKE_BINARY_DIR}/screens-sheet.png && echo ${CMAKE_BINARY_DIR}/screens-sheet.png"
        VERBATIM)
endif()
