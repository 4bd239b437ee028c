# Our own sources (not JUCE's) compile with exact float semantics and, when asked, -Werror: for
# the whole target where every source is ours, so that it can be compiled in unity batches, and
# source by source in a plug-in format's target, which compiles JUCE's wrapper beside ours.
option(HALVEX_WERROR "Treat warnings in our own code as errors" OFF)

function(halvex_strict_sources target)
    set(options -ffp-contract=off)
    if(HALVEX_WERROR)
        list(APPEND options -Werror)
    endif()

    get_target_property(juce_kind ${target} JUCE_TARGET_KIND_STRING)
    if(NOT juce_kind)
        target_compile_options(${target} PRIVATE ${options})
        return()
    endif()

    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
        if(source MATCHES "^\\$<|JuceLibraryCode|juce_|JUCE")
            continue()
        endif()
        set_property(SOURCE "${source}" DIRECTORY "${source_dir}" APPEND PROPERTY COMPILE_OPTIONS ${options})
    endforeach()
endfunction()
