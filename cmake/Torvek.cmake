# Helpers shared by every folder's CMakeLists.txt.
include(GenerateExportHeader)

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
