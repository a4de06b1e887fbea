# Third-party libraries, all from Debian packages (see README). One interface target carries them
# so that every module and tool links the same set.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(Freetype REQUIRED)
find_package(OpenAL REQUIRED)
find_package(SDL2 REQUIRED)
find_package(LibArchive REQUIRED)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(MAD REQUIRED IMPORTED_TARGET mad)

find_path(IRRLICHT_INCLUDE_DIR irrlicht.h PATH_SUFFIXES irrlicht REQUIRED)
find_library(IRRLICHT_LIBRARY Irrlicht REQUIRED)

add_library(tidewick_deps INTERFACE)
target_include_directories(tidewick_deps INTERFACE ${IRRLICHT_INCLUDE_DIR} ${OPENAL_INCLUDE_DIR})
target_link_libraries(tidewick_deps INTERFACE
    ${IRRLICHT_LIBRARY} SDL2::SDL2 Freetype::Freetype ${OPENAL_LIBRARY}
    LibArchive::LibArchive OpenSSL::Crypto PkgConfig::MINIZIP PkgConfig::MAD ZLIB::ZLIB
    Threads::Threads ${CMAKE_DL_LIBS})

# Each module folder is one static library of all its sources.
function(tidewick_module name)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*/*.cpp)
    # a folder's main.cpp belongs to a program, not to the library
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    if(sources)
        add_library(${name} STATIC ${sources})
        target_link_libraries(${name} PUBLIC tidewick_deps)
        set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    else()
        # a module whose sources have not been written yet
        add_library(${name} INTERFACE)
    endif()
endfunction()
