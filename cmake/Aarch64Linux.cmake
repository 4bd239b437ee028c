# Cross-builds for 64-bit ARM Linux with Debian's cross toolchain (g++-aarch64-linux-gnu) against
# the multiarch :arm64 libraries; the target's programs that run during the build (JUCE's VST3
# manifest and LV2 description helpers) run under qemu-aarch64. juceaide is built for this machine
# by JUCE itself.
#   cmake -S . -B build-arm64 -G Ninja --toolchain cmake/Aarch64Linux.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for the target's libraries")

find_program(HALVEX_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${HALVEX_QEMU_AARCH64}")

# GCC fuses a multiply and an add into one instruction wherever it can on aarch64, which rounds
# once where x86-64 (whose baseline has no fused multiply-add) rounds twice: every source of the
# build, JUCE's included, rounds as the x86-64 build does.
set(CMAKE_C_FLAGS_INIT -ffp-contract=off)
set(CMAKE_CXX_FLAGS_INIT -ffp-contract=off)

# The project links with lld, which the cross compiler looks for beside its own programs, not on
# the PATH: it is shown the folder where ld.lld is lld itself (LLVM's, not /usr/bin with this
# machine's assembler and linker).
find_program(HALVEX_LLD ld.lld REQUIRED)
file(REAL_PATH "${HALVEX_LLD}" _halvex_lld)
get_filename_component(_halvex_lld_dir "${_halvex_lld}" DIRECTORY)
if(NOT EXISTS "${_halvex_lld_dir}/ld.lld")
    message(FATAL_ERROR "No ld.lld beside ${_halvex_lld}, for the cross compiler to link with")
endif()
foreach(kind IN ITEMS EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT "-B${_halvex_lld_dir}/")
endforeach()

# Libraries and headers of the target only; programs of this machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
