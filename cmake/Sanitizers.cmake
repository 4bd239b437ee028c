# One switch for the sanitizer builds; applied to everything in the tree, JUCE included,
# so that instrumented and plain code never meet in one binary.
#
#   address  AddressSanitizer with UndefinedBehaviorSanitizer. With clang the code also
#            carries libFuzzer's coverage hooks, so one build serves the tests and the fuzzer.
#   thread   ThreadSanitizer.
#
# A finding stops the program, so a test that triggers one fails: AddressSanitizer always,
# the others through halt_on_error=1 in their options, which scripts/lib/sanitizers.sh sets
# together with the suppression files. (A report can be suppressed only if the program could
# have carried on, so the checks stay recoverable.) Line tables keep the reports readable
# without the cost of full debug information.
set(HALVEX_FUZZING OFF)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(_halvex_line_tables -gline-tables-only)
else()
    set(_halvex_line_tables -g1)
endif()

if(HALVEX_SANITIZER STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer ${_halvex_line_tables})
    add_link_options(-fsanitize=address,undefined)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        add_compile_options(-fsanitize=fuzzer-no-link)
        set(HALVEX_FUZZING ON)
    endif()
elseif(HALVEX_SANITIZER STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer ${_halvex_line_tables})
    add_link_options(-fsanitize=thread)
elseif(NOT HALVEX_SANITIZER STREQUAL "")
    message(FATAL_ERROR "HALVEX_SANITIZER must be empty, address or thread")
endif()

# Adjustments to the plug-in targets, made once the whole tree is known and they exist.
# JUCE links the plug-in modules with --no-undefined, but clang leaves the sanitizer runtime
# to the program that loads them (every program of a sanitizer build carries it). And only
# what the tests use is built: a test that loads a plug-in format depends on its target.
function(_halvex_prepare_plugin_targets_for_sanitizers)
    get_property(targets DIRECTORY "${CMAKE_SOURCE_DIR}/plugin" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(MODULE_LIBRARY|EXECUTABLE)$")
            continue()
        endif()
        set_property(TARGET ${target} PROPERTY EXCLUDE_FROM_ALL ON)

        get_target_property(options ${target} LINK_OPTIONS)
        if(type STREQUAL "MODULE_LIBRARY" AND options)
            list(REMOVE_ITEM options "-Wl,--no-undefined")
            set_property(TARGET ${target} PROPERTY LINK_OPTIONS "${options}")
        endif()
    endforeach()
endfunction()

if(HALVEX_SANITIZER)
    cmake_language(DEFER CALL _halvex_prepare_plugin_targets_for_sanitizers)
endif()
