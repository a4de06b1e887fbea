# Third-party libraries, all from Debian packages (see README). Each module links privately the
# ones it uses itself (see the module folders' CMakeLists.txt): only platform/ sees the operating
# system's services and the libraries below, Irrlicht aside, which the video device, the images and
# nodes and the scene set-up use through platform/IrrlichtHeaders.h.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(Freetype REQUIRED)
find_package(OpenAL REQUIRED)
find_package(SDL2 REQUIRED)
find_package(LibArchive REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(MAD REQUIRED IMPORTED_TARGET mad)

find_path(IRRLICHT_INCLUDE_DIR irrlicht.h PATH_SUFFIXES irrlicht REQUIRED)
find_library(IRRLICHT_LIBRARY Irrlicht REQUIRED)

add_library(tidewick_irrlicht INTERFACE)
target_include_directories(tidewick_irrlicht INTERFACE ${IRRLICHT_INCLUDE_DIR})
target_link_libraries(tidewick_irrlicht INTERFACE ${IRRLICHT_LIBRARY})

# Each module folder is one static library of all its sources, built on the modules and libraries
# named after PUBLIC (which its headers use too) and PRIVATE (its sources' own):
#   tidewick_module(NAME [PUBLIC target...] [PRIVATE target...])
function(tidewick_module name)
    cmake_parse_arguments(PARSE_ARGV 1 module "" "" "PUBLIC;PRIVATE")
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*/*.cpp)
    # a folder's main.cpp belongs to a program, not to the library
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    if(sources)
        add_library(${name} STATIC ${sources})
        target_link_libraries(${name} PUBLIC ${module_PUBLIC} PRIVATE ${module_PRIVATE})
        set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    else()
        # a module whose sources have not been written yet
        add_library(${name} INTERFACE)
        target_link_libraries(${name} INTERFACE ${module_PUBLIC})
    endif()
endfunction()
