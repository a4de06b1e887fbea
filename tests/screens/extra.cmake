# The screens' tests take screen pictures with the capture helper (tests/game/extra.cmake).
if(TARGET tests_screens)
    target_link_libraries(tests_screens PRIVATE tidewick_screencapture)
endif()
