# Helpers shared by every folder's CMakeLists.txt.
include(GenerateExportHeader)

# torvek_precompile(<target> [TEST])
# Precompiles the heavy system headers (the standard library, Qt where the target has it, and
# GoogleTest for tests) once per target; a third of a translation unit's time here is parsing
# them. A target of one or two sources would spend more on the header than it saves.
function(torvek_precompile name)
  if(NOT TORVEK_PCH)
    return()
  endif()
  cmake_parse_arguments(ARG "TEST" "" "" ${ARGN})
  get_target_property(sources ${name} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH sources count)
  if(count LESS 3)
    return()
  endif()
  if(ARG_TEST)
    set(header ${PROJECT_SOURCE_DIR}/cmake/pch/test.h)
  else()
    set(header ${PROJECT_SOURCE_DIR}/cmake/pch/common.h)
  endif()
  target_precompile_headers(${name} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
endfunction()

# torvek_library(<name> SHARED|STATIC|MODULE SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A shared library gets "<name_lower>_export.h" with <NAME_UPPER>_EXPORT for its interface.
# Sources include headers by their path from the repository root ("platform/registry/registry.h").
function(torvek_library name kind)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} ${kind} ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR})
  string(TOLOWER ${name} lower)
  string(TOUPPER ${name} upper)
  generate_export_header(${name} BASE_NAME ${upper} EXPORT_FILE_NAME ${CMAKE_CURRENT_BINARY_DIR}/${lower}_export.h)
  if(ARG_PUBLIC_LIBS)
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS})
  endif()
  if(ARG_PRIVATE_LIBS)
    target_link_libraries(${name} PRIVATE ${ARG_PRIVATE_LIBS})
  endif()
  if(kind STREQUAL "STATIC")
    target_compile_definitions(${name} PUBLIC ${upper}_STATIC_DEFINE)
  endif()
  torvek_precompile(${name})
endfunction()

# torvek_program(<name> SOURCES ... [LIBS ...])
# A program: built into the build's bin/ folder, where the tests that start programs find it by
# name (testing/program/).
set(TORVEK_PROGRAM_DIR ${PROJECT_BINARY_DIR}/bin)
function(torvek_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_LIBS)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TORVEK_PROGRAM_DIR})
endfunction()

# torvek_test(<name> SOURCES ... LIBS ...)
# One test executable per folder area; each test in it runs in its own temporary data root
# (see testing/test_main.cpp).
function(torvek_test name)
  if(NOT TORVEK_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE TorvekTesting ${ARG_LIBS})
  # Tests run for seconds but compile for minutes: light optimisation builds them much faster.
  target_compile_options(${name} PRIVATE $<$<CONFIG:Release>:-O1>)
  # At that level GCC 12 also takes std::string's inlined concatenation for an out-of-bounds copy
  # (the same false positive as the restrict one in the top-level CMakeLists.txt); the libraries,
  # built at full optimisation, keep these checks.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${name} PRIVATE -Wno-array-bounds -Wno-stringop-overflow)
  endif()
  torvek_precompile(${name} TEST)
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  set(environment QT_QPA_PLATFORM=offscreen TORVEK_SEED=${PROJECT_BINARY_DIR}/seed
      TORVEK_SOURCE_DIR=${PROJECT_SOURCE_DIR} ${TORVEK_TEST_ENVIRONMENT})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 600)
endfunction()

# torvek_bench(<name> SOURCES ... LIBS ...)
function(torvek_bench name)
  if(NOT TORVEK_BENCH)
    return()
  endif()
  find_package(benchmark REQUIRED)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE benchmark::benchmark_main ${ARG_LIBS})
endfunction()

# torvek_fuzz(<name> ENTRY <source> LIBS <libs...> CORPUS <folder>)
# The entry source defines extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t). With
# TORVEK_FUZZERS it becomes the libFuzzer program <name>; with the tests, <name>_replay runs every
# file of the checked-in corpus through the same entry, so every build replays every corpus.
function(torvek_fuzz name)
  cmake_parse_arguments(ARG "" "ENTRY;CORPUS" "LIBS" ${ARGN})
  if(NOT ARG_ENTRY OR NOT ARG_CORPUS)
    message(FATAL_ERROR "torvek_fuzz(${name}): ENTRY and CORPUS are needed")
  endif()
  if(TORVEK_FUZZERS)
    add_executable(${name} ${ARG_ENTRY})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  endif()
  if(TORVEK_TESTS)
    add_executable(${name}_replay ${PROJECT_SOURCE_DIR}/testing/fuzz/replay_main.cpp ${ARG_ENTRY})
    target_include_directories(${name}_replay PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name}_replay PRIVATE ${ARG_LIBS})
    add_test(NAME ${name}_replay COMMAND ${name}_replay ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_CORPUS})
    set(environment QT_QPA_PLATFORM=offscreen TORVEK_SOURCE_DIR=${PROJECT_SOURCE_DIR} ${TORVEK_TEST_ENVIRONMENT})
    set_tests_properties(${name}_replay PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 600)
  endif()
endfunction()
