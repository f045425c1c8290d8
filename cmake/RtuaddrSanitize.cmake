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
add_compile_options(${RTUADDR_SANITIZE_FLAGS} -fno-omit-frame-pointer -fno-optimize-sibling-calls)
add_link_options(${RTUADDR_SANITIZE_FLAGS})
