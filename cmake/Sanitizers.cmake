# Sanitizer builds beside TORVEK_SANITIZE (top-level CMakeLists.txt); included before any folder.

# A whole-tree build under ThreadSanitizer, which cannot share a process with AddressSanitizer.
# Reports inside Qt's and the system's libraries are suppressed (testing/tsan.supp), never ours.
option(TORVEK_TSAN "Build everything with ThreadSanitizer" OFF)
if(TORVEK_TSAN)
  if(TORVEK_SANITIZE)
    message(FATAL_ERROR "TORVEK_TSAN and TORVEK_SANITIZE cannot be combined: pick one sanitizer build")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  list(APPEND TORVEK_TEST_ENVIRONMENT
    "TSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/testing/tsan.supp:second_deadlock_stack=1")
endif()

# libFuzzer targets (torvek_fuzz), clang only. The fuzzers learn from the coverage of the
# libraries they drive, so the whole tree is built with coverage and AddressSanitizer.
option(TORVEK_FUZZERS "Build the libFuzzer targets (clang)" OFF)
if(TORVEK_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TORVEK_FUZZERS needs clang (-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang)")
  endif()
  if(TORVEK_TSAN)
    message(FATAL_ERROR "TORVEK_FUZZERS and TORVEK_TSAN cannot be combined")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address)
  list(APPEND TORVEK_TEST_ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/testing/lsan.supp")
  list(REMOVE_DUPLICATES TORVEK_TEST_ENVIRONMENT)
endif()
