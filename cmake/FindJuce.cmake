# Where JUCE comes from: HALVEX_JUCE_DIR (cache or environment), else the 8.0.6 tree
# that scripts/setup keeps in the user's cache.
set(HALVEX_JUCE_DIR "$ENV{HALVEX_JUCE_DIR}" CACHE PATH "A JUCE 8 checkout to build against")
if(NOT HALVEX_JUCE_DIR)
    if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
        set(_halvex_cache "$ENV{XDG_CACHE_HOME}")
    else()
        set(_halvex_cache "$ENV{HOME}/.cache")
    endif()
    set(HALVEX_JUCE_DIR "${_halvex_cache}/halvex/juce-8.0.6+ds-2" CACHE PATH "A JUCE 8 checkout to build against" FORCE)
endif()
if(NOT EXISTS "${HALVEX_JUCE_DIR}/CMakeLists.txt")
    message(FATAL_ERROR "No JUCE at '${HALVEX_JUCE_DIR}': run scripts/setup, or set HALVEX_JUCE_DIR to a JUCE 8 checkout")
endif()

add_subdirectory("${HALVEX_JUCE_DIR}" "${CMAKE_BINARY_DIR}/JUCE" EXCLUDE_FROM_ALL)

# Debian's JUCE links the system codecs, but leaves FLAC and Vorbis to the application: for the
# programs that read and write audio files (halvex). The plug-in is built without them.
find_package(PkgConfig REQUIRED)
pkg_check_modules(HALVEX_CODECS IMPORTED_TARGET flac vorbisenc vorbisfile vorbis ogg)
add_library(halvex_system_codecs INTERFACE)
if(HALVEX_CODECS_FOUND)
    target_link_libraries(halvex_system_codecs INTERFACE PkgConfig::HALVEX_CODECS)
endif()
