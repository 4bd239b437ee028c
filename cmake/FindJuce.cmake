# Where JUCE comes from: HALVEX_JUCE_DIR (cache or environment), else the 8.0.6 tree that
# scripts/setup keeps in the user's cache with our patches (patches/juce) applied. That tree's
# folder is named after a short hash of the patches, computed here as scripts/setup computes it
# (sha256sum's lines for the patches in name order, hashed again), so that a changed patch set
# is a new tree.
set(HALVEX_JUCE_DIR "$ENV{HALVEX_JUCE_DIR}" CACHE PATH "A JUCE 8 checkout to build against")

file(GLOB HALVEX_JUCE_PATCHES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/patches/juce/*.patch")
list(SORT HALVEX_JUCE_PATCHES)
# A patch that changes makes a new tree too: the build folder configures again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${HALVEX_JUCE_PATCHES})
set(_halvex_patch_sums "")
foreach(patch IN LISTS HALVEX_JUCE_PATCHES)
    file(SHA256 "${patch}" _halvex_sum)
    get_filename_component(_halvex_name "${patch}" NAME)
    string(APPEND _halvex_patch_sums "${_halvex_sum}  ${_halvex_name}\n")
endforeach()
string(SHA256 _halvex_patch_hash "${_halvex_patch_sums}")
string(SUBSTRING "${_halvex_patch_hash}" 0 8 _halvex_patch_hash)

if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(_halvex_cache "$ENV{XDG_CACHE_HOME}/halvex")
else()
    set(_halvex_cache "$ENV{HOME}/.cache/halvex")
endif()

# A default tree, this patch set's or an earlier one's (or the fetched tree itself, which builds
# before the patches used), follows the patches; any other tree is the user's own.
cmake_path(GET HALVEX_JUCE_DIR PARENT_PATH _halvex_parent)
cmake_path(GET HALVEX_JUCE_DIR FILENAME _halvex_folder)
if(NOT HALVEX_JUCE_DIR
   OR (_halvex_parent STREQUAL _halvex_cache AND _halvex_folder MATCHES "^juce-8\\.0\\.6\\+ds-2(\\+[0-9a-f]+)?$"))
    set(HALVEX_JUCE_DIR "${_halvex_cache}/juce-8.0.6+ds-2+${_halvex_patch_hash}" CACHE PATH "A JUCE 8 checkout to build against" FORCE)
    set(_halvex_own_juce OFF)
else()
    set(_halvex_own_juce ON)
endif()
if(NOT EXISTS "${HALVEX_JUCE_DIR}/CMakeLists.txt")
    message(FATAL_ERROR "No JUCE at '${HALVEX_JUCE_DIR}': run scripts/setup, or set HALVEX_JUCE_DIR to a JUCE 8 checkout")
endif()

# Each patch writes "halvex-patch: <its name>" into the first file it changes; a tree of the
# user's own without it lacks the patch.
if(_halvex_own_juce)
    foreach(patch IN LISTS HALVEX_JUCE_PATCHES)
        get_filename_component(_halvex_name "${patch}" NAME_WLE)
        file(STRINGS "${patch}" _halvex_target REGEX "^\\+\\+\\+ " LIMIT_COUNT 1)
        string(REGEX REPLACE "^\\+\\+\\+ [^/]*/([^\t\r ]*).*$" "\\1" _halvex_target "${_halvex_target}")
        set(_halvex_marker "")
        if(EXISTS "${HALVEX_JUCE_DIR}/${_halvex_target}")
            file(STRINGS "${HALVEX_JUCE_DIR}/${_halvex_target}" _halvex_marker REGEX "halvex-patch: ${_halvex_name}" LIMIT_COUNT 1)
        endif()
        if(NOT _halvex_marker)
            message(FATAL_ERROR "JUCE at '${HALVEX_JUCE_DIR}' lacks our patch ${_halvex_name}.patch: apply it with patch -p1 -d '${HALVEX_JUCE_DIR}' < '${patch}'")
        endif()
    endforeach()
endif()

# JUCE configures its juceaide in a build folder of its own, which stays bound to the tree it was
# first configured from: with another tree (a changed patch set) it starts afresh.
set(_halvex_aide_cache "${CMAKE_BINARY_DIR}/JUCE/tools/CMakeCache.txt")
if(EXISTS "${_halvex_aide_cache}")
    file(STRINGS "${_halvex_aide_cache}" _halvex_aide_home REGEX "^CMAKE_HOME_DIRECTORY:INTERNAL=" LIMIT_COUNT 1)
    string(REPLACE "CMAKE_HOME_DIRECTORY:INTERNAL=" "" _halvex_aide_home "${_halvex_aide_home}")
    file(REAL_PATH "${HALVEX_JUCE_DIR}" _halvex_juce_real)
    if(EXISTS "${_halvex_aide_home}")
        file(REAL_PATH "${_halvex_aide_home}" _halvex_aide_home)
    endif()
    if(NOT _halvex_aide_home STREQUAL _halvex_juce_real)
        file(REMOVE_RECURSE "${CMAKE_BINARY_DIR}/JUCE/tools")
    endif()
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
