# The reliability tests: the fuzz targets' harnesses replayed over their kept inputs, power cuts
# (a preloaded library that kills its process inside file writes, and a writer that saves every
# file the game keeps) and full or read-only disks. They run the built game and simulator.
if(TARGET tests_reliability)
    # Every fuzz target, its entry points renamed so that all of them fit in one program.
    file(GLOB fuzz_target_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/targets/*.cpp)
    set(fuzz_target_list "")
    foreach(source ${fuzz_target_sources})
        get_filename_component(what ${source} NAME_WE)
        string(MAKE_C_IDENTIFIER ${what} id)
        set_source_files_properties(${source} PROPERTIES COMPILE_DEFINITIONS
            "LLVMFuzzerTestOneInput=FuzzOne_${id};LLVMFuzzerInitialize=FuzzInit_${id}")
        string(APPEND fuzz_target_list "FUZZ_TARGET(\"${what}\", ${id})\n")
    endforeach()
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/tests/reliability/FuzzTargets.inc
         CONTENT "${fuzz_target_list}")
    target_sources(tests_reliability PRIVATE ${fuzz_target_sources}
        ${CMAKE_SOURCE_DIR}/fuzz/FuzzSupport.cpp ${CMAKE_SOURCE_DIR}/fuzz/RarHarness.cpp
        ${CMAKE_SOURCE_DIR}/fuzz/ReplyHarness.cpp ${CMAKE_SOURCE_DIR}/fuzz/ReplyPeer.cpp
        ${CMAKE_SOURCE_DIR}/tools/shell/ShellPlatform.cpp ${CMAKE_SOURCE_DIR}/tools/shell/ShellCommands.cpp
        ${CMAKE_SOURCE_DIR}/tools/wgpcomm/wgpcomm.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/reliability/ChildProcess.cpp)

    add_library(powercut-shim SHARED ${CMAKE_CURRENT_SOURCE_DIR}/reliability/PowerCutShim.c)
    target_link_libraries(powercut-shim PRIVATE ${CMAKE_DL_LIBS})
    # the preloaded library must not carry the sanitizers' runtime of its own
    target_compile_options(powercut-shim PRIVATE -fno-sanitize=all)
    target_link_options(powercut-shim PRIVATE -fno-sanitize=all)
    add_library(iofault-shim SHARED ${CMAKE_CURRENT_SOURCE_DIR}/reliability/IoFaultShim.c)
    target_link_libraries(iofault-shim PRIVATE ${CMAKE_DL_LIBS})
    target_compile_options(iofault-shim PRIVATE -fno-sanitize=all)
    target_link_options(iofault-shim PRIVATE -fno-sanitize=all)
    add_executable(powercut-writer ${CMAKE_CURRENT_SOURCE_DIR}/reliability/PowerCutWriter.cpp)
    target_link_libraries(powercut-writer PRIVATE tidewick_modules)

    add_dependencies(tests_reliability tidewick tidewick-shell tidewick-sim powercut-shim iofault-shim powercut-writer)
    target_compile_definitions(tests_reliability PRIVATE
        TIDEWICK_GAME_PROGRAM="$<TARGET_FILE:tidewick>"
        TIDEWICK_SHELL_PROGRAM="$<TARGET_FILE:tidewick-shell>"
        POWERCUT_WRITER_PROGRAM="$<TARGET_FILE:powercut-writer>"
        POWERCUT_SHIM="$<TARGET_FILE:powercut-shim>"
        IOFAULT_SHIM="$<TARGET_FILE:iofault-shim>"
        TIDEWICK_SIM_PROGRAM="$<TARGET_FILE:tidewick-sim>")
endif()

# The long fuzz campaign's script over stand-in fuzz programs: carried figures, rate runs, goals.
add_test(NAME FuzzCampaign COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/reliability/campaign_check.sh ${CMAKE_SOURCE_DIR})
