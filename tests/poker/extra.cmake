# The headless table driver: whole games through RunTable for the table tests (and other programs
# that play games headless).
add_library(tidewick_tabledriver STATIC ${CMAKE_CURRENT_SOURCE_DIR}/poker/TableDriver.cpp)
target_link_libraries(tidewick_tabledriver PUBLIC tidewick_modules)
target_link_libraries(tests_poker PRIVATE tidewick_tabledriver)
