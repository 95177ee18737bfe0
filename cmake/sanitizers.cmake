# Sanitizer and fuzzing builds (make test-asan, make fuzz). Both instrument
# every target of the tree, so include this before the first target.
#
#   -DPCIVIEW_SANITIZE=ON  AddressSanitizer + UndefinedBehaviorSanitizer, any compiler
#   -DPCIVIEW_FUZZ=ON      the same plus libFuzzer coverage; clang only, and
#                          adds the fuzz targets under tests/fuzz
option(PCIVIEW_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(PCIVIEW_FUZZ "Build the libFuzzer targets (clang), with the sanitizers" OFF)

if(PCIVIEW_SANITIZE OR PCIVIEW_FUZZ)
  # Any report stops the program: a test passes only when there was none.
  set(pciview_sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${pciview_sanitize_flags})
  add_link_options(${pciview_sanitize_flags})
endif()

if(PCIVIEW_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "PCIVIEW_FUZZ needs clang: CXX=clang++ cmake -DPCIVIEW_FUZZ=ON ...")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
