# AddressSanitizer + UndefinedBehaviorSanitizer for every target of the build (RTUADDR_SANITIZE=ON).
#
# This is the one place where flags are set for the whole build: the library, the tool, the tests,
# the ABI test executable that dlopens librtuaddr.so, and the fuzz harnesses must all carry the same
# runtime, or a read past a host buffer inside the library would go unseen.  Any finding stops the
# program (-fno-sanitize-recover=all), so a test that trips a sanitizer fails.  The test presets add
# ASAN_OPTIONS / UBSAN_OPTIONS for the reports.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    message(FATAL_ERROR "RTUADDR_SANITIZE needs GCC or Clang (found ${CMAKE_CXX_COMPILER_ID})")
endif()

set(RTUADDR_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC (12 and earlier) cannot evaluate a comparison of a constant table's address with nullptr
    # at compile time under these three checks, so static_asserts over the constant tables stop
    # compiling.  A null dereference is still reported by AddressSanitizer, and the Clang builds
    # (the fuzz preset) keep all three checks.
    list(APPEND RTUADDR_SANITIZE_FLAGS -fno-sanitize=null,nonnull-attribute,returns-nonnull-attribute)
endif()
add_compile_options(${RTUADDR_SANITIZE_FLAGS} -fno-omit-frame-pointer -fno-optimize-sibling-calls)
add_link_options(${RTUADDR_SANITIZE_FLAGS})
