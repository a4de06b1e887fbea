# The headless table driver (tools/support) plays whole games through RunTable for the table tests.
target_link_libraries(tests_poker PRIVATE tidewick_support)
