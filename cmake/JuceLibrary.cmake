# JUCE compiled once per build folder, into one static library that the plug-in, the hosting
# tools and the tests all link. It is configured for the union of what they need: plug-in
# hosting and the FLAC and Vorbis codecs for halvex, JACK for the standalone app. The plug-in's
# binaries drop whatever they do not call when linked (--gc-sections, --as-needed), so they load
# what they loaded before.
add_library(halvex_juce STATIC)

target_link_libraries(halvex_juce
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_dsp
    PUBLIC
        halvex_system_codecs
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS
        juce::juce_recommended_config_flags)

target_compile_definitions(halvex_juce
    PUBLIC
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_LV2=1
        JUCE_USE_FLAC=1
        JUCE_USE_OGGVORBIS=1
        # Loaded at run time: with no libjack, or no server, the standalone app uses ALSA.
        JUCE_JACK=1
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_VST3_CAN_REPLACE_VST2=0)

# Position-independent and hidden, as the plug-in's shared objects need it.
set_target_properties(halvex_juce PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
if(NOT HALVEX_SANITIZER)
    target_compile_options(halvex_juce PRIVATE -ffunction-sections -fdata-sections)
endif()

# HarfBuzz, which JUCE compiles in for shaping text, is the framework's third-party code and the
# costliest source to compile with AddressSanitizer (more than two minutes on its own); the
# address build leaves it uninstrumented, as it would a system library.
if(HALVEX_SANITIZER STREQUAL "address")
    get_target_property(_halvex_modules juce::juce_core INTERFACE_JUCE_MODULE_PATH)
    set_source_files_properties("${_halvex_modules}/juce_graphics/juce_graphics_Harfbuzz.cpp"
        TARGET_DIRECTORY halvex_juce PROPERTIES COMPILE_OPTIONS "-fno-sanitize=all")
endif()

# NAME links LIBRARY and compiles with the include directories and definitions LIBRARY was built
# with (JUCE's among them), so that what links NAME sees the same code and compiles none of it.
function(halvex_add_library_user name library)
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${library})
    target_include_directories(${name} INTERFACE $<TARGET_PROPERTY:${library},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${name} INTERFACE $<TARGET_PROPERTY:${library},COMPILE_DEFINITIONS>)
endfunction()

# What links JUCE: the compiled library with its configuration.
halvex_add_library_user(halvex_framework halvex_juce)

# juce_add_plugin brings the module sources into the plug-in's shared code as well; in the
# directory that calls it, they are headers only (the wrappers' own sources are compiled).
function(halvex_use_juce_library shared_code_target)
    get_target_property(modules juce::juce_core INTERFACE_JUCE_MODULE_PATH)
    file(GLOB sources "${modules}/juce_*/juce_*.c" "${modules}/juce_*/juce_*.cpp")
    list(FILTER sources EXCLUDE REGEX "/juce_audio_plugin_client/")
    set_source_files_properties(${sources} PROPERTIES HEADER_FILE_ONLY ON)
    target_link_libraries(${shared_code_target} PUBLIC halvex_framework)
endfunction()
