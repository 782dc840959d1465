# SELVORA_FUZZ instruments every target of the build tree for libFuzzer
# (coverage feedback) together with AddressSanitizer and
# UndefinedBehaviorSanitizer; the programs that contain libFuzzer's driver
# are made by selvora_add_fuzz_target in tests/fuzz. Needs clang, and is
# meant for an engine-only tree:
#   cmake -DSELVORA_FUZZ=ON -DSELVORA_ENGINE_ONLY=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang
set(SELVORA_FUZZ_SECONDS 60 CACHE STRING "Seconds each fuzz target runs under ctest -L fuzz")

if(SELVORA_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "SELVORA_FUZZ needs clang: configure with CMAKE_CXX_COMPILER=clang++")
    endif()
    if(NOT SELVORA_SANITIZER STREQUAL "none")
        message(FATAL_ERROR "SELVORA_FUZZ brings its own sanitizers: leave SELVORA_SANITIZER at none")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -g -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
