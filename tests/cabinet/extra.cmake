# The link's library tests load a stand-in libwgpcomm.so from a folder of its own, whose variable
# path answers the test chooses; its folder reaches the tests as a compile definition.
if(TARGET tests_cabinet)
    add_library(fake_wgpcomm SHARED ${CMAKE_CURRENT_LIST_DIR}/FakeWgpcomm.cpp)
    set_target_properties(fake_wgpcomm PROPERTIES
        OUTPUT_NAME wgpcomm
        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fake-wgpcomm
        CXX_VISIBILITY_PRESET hidden)
    add_dependencies(tests_cabinet fake_wgpcomm)
    target_compile_definitions(tests_cabinet PRIVATE
        TIDEWICK_FAKE_WGPCOMM_FOLDER="$<TARGET_FILE_DIR:fake_wgpcomm>")
endif()
