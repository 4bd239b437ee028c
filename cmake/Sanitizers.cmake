# One switch for the sanitizer builds; applied to everything in the tree, JUCE included,
# so that instrumented and plain code never meet in one binary.
if(HALVEX_SANITIZER STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(HALVEX_SANITIZER STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT HALVEX_SANITIZER STREQUAL "")
    message(FATAL_ERROR "HALVEX_SANITIZER must be empty, address or thread")
endif()
