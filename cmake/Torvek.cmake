# Helpers shared by every folder's CMakeLists.txt.
include(GenerateExportHeader)

# torvek_precompile(<target> [TEST])
# Precompiles the heavy system headers (the standard library, Qt where the target has it, and
# GoogleTest for tests): a third of a translation unit's time here is parsing them. Targets alike
# share one precompiled header (a handful for the whole tree): one per target cost about ten
# seconds each, more than a unity batch of a small target saves with it. The header is chosen
# once all folders are read, from the Qt the target compiles with (its links and what their
# interfaces pass on).
function(torvek_precompile name)
  if(NOT TORVEK_PCH)
    return()
  endif()
  cmake_parse_arguments(ARG "TEST" "" "" ${ARGN})
  if(ARG_TEST)
    set(kind test)
  else()
    set(kind lib)
  endif()
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL torvek_precompile_shared [[${name}]] ${kind})")
endfunction()

# The Qt a target compiles with: "Widgets", "Core" or "" (none). Private links of the libraries it
# links ($<LINK_ONLY:...>) pass on no headers or definitions and are not followed.
function(torvek_qt_of_compile target out)
  set(pending ${target})
  set(seen "")
  set(found "")
  list(LENGTH pending left)
  while(left GREATER 0)
    list(POP_FRONT pending current)
    list(LENGTH pending left)
    if(current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    if(current STREQUAL "Qt6::Widgets")
      set(found Widgets)
      break()
    elseif(current STREQUAL "Qt6::Core")
      set(found Core)
    endif()
    if(NOT TARGET ${current})
      continue()
    endif()
    get_target_property(links ${current} INTERFACE_LINK_LIBRARIES)
    if(current STREQUAL target)
      get_target_property(links ${current} LINK_LIBRARIES)
    endif()
    if(NOT links)
      continue()
    endif()
    foreach(link IN LISTS links)
      if(link MATCHES "^\\$<" OR link MATCHES "^::@" OR link STREQUAL "")
        continue()
      endif()
      list(APPEND pending ${link})
      list(LENGTH pending left)
    endforeach()
  endwhile()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# One holder target per kind (library or test) and Qt: an object library that compiles only the
# header, with the compile settings GCC checks a precompiled header against (position-independent
# code of libraries or programs, definitions that every user has too).
function(torvek_precompile_shared name kind)
  get_target_property(sources ${name} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(NOT sources)
    return()
  endif()
  torvek_qt_of_compile(${name} qt)
  set(holder TorvekPch_${kind}${qt})
  if(NOT TARGET ${holder})
    add_library(${holder} OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch/holder.cpp)
    target_include_directories(${holder} PRIVATE ${PROJECT_SOURCE_DIR})
    if(qt)
      target_link_libraries(${holder} PRIVATE Qt6::${qt})
    endif()
    # The system headers of the target's Qt: none, Core, or Core with Gui and Widgets.
    if(qt STREQUAL "Widgets")
      set(headers ${PROJECT_SOURCE_DIR}/cmake/pch/qt_widgets.h)
    elseif(qt STREQUAL "Core")
      set(headers ${PROJECT_SOURCE_DIR}/cmake/pch/qt_core.h)
    else()
      set(headers ${PROJECT_SOURCE_DIR}/cmake/pch/common.h)
    endif()
    if(kind STREQUAL "test")
      list(APPEND headers ${PROJECT_SOURCE_DIR}/cmake/pch/test.h)
      target_link_libraries(${holder} PRIVATE GTest::gtest)
      # Test programs are position-independent executables at the tests' optimisation (torvek_test).
      set_target_properties(${holder} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
      target_compile_options(${holder} PRIVATE -fPIE ${TORVEK_TEST_OPTIMISATION})
    endif()
    target_precompile_headers(${holder} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${headers}>")
  endif()
  target_precompile_headers(${name} REUSE_FROM ${holder})
endfunction()

# torvek_unity(<target>)
# With TORVEK_UNITY the target's sources compile in batches of TORVEK_UNITY_BATCH files, one
# translation unit each: on two cores a first build spends most of its time parsing the same
# project headers again for every source. Batches share one scope, so sources that define the
# same file-local name as another source of their target compile on their own (UnitySkip.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/UnitySkip.cmake)
function(torvek_unity name)
  if(NOT TORVEK_UNITY)
    return()
  endif()
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
                        UNITY_BUILD_BATCH_SIZE ${TORVEK_UNITY_BATCH})
  # GCC spares a source's own classes that hold unnamed-namespace types only in the main file; in
  # a batch every source is an included file, and each such class would warn.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
  endif()
  # Folders below a target may still add sources to it: the list is read once they all have
  # (the name is put in now: a deferred call's arguments are read when it runs).
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL torvek_unity_skip [[${name}]])")
endfunction()

function(torvek_unity_skip name)
  get_target_property(sources ${name} SOURCES)
  get_target_property(folder ${name} SOURCE_DIR)
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${folder} NORMALIZE OUTPUT_VARIABLE full)
    cmake_path(RELATIVE_PATH full BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE relative)
    if(relative IN_LIST TORVEK_UNITY_SKIP)
      set_source_files_properties(${full} TARGET_DIRECTORY ${name} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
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
  torvek_unity(${name})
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
  torvek_unity(${name})
endfunction()

# Test programs and corpus replays (and the precompiled header they share) compile at -Og in a
# release build: three fifths of a test batch's time at -O1 was the optimiser and code generator,
# and -Og takes about a fifth off a batch while the code still runs at a useful speed (the
# libraries under test keep the build type's optimisation).
set(TORVEK_TEST_OPTIMISATION $<$<CONFIG:Release>:-Og>)

# torvek_test(<name> SOURCES ... LIBS ... [PARTS <filter>...] [ENV <name=value>...])
# One test executable per folder area; each test in it runs in its own temporary data root
# (see testing/test_main.cpp).
function(torvek_test name)
  if(NOT TORVEK_TESTS)
    return()
  endif()
  # PARTS: gtest filters; the program's cases then run as one test per filter (named
  # <name>_part<N>), side by side in a parallel run, each within the bound of its own. ENV: more
  # of the environment the cases run in.
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PARTS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE TorvekTesting ${ARG_LIBS})
  # Tests run for seconds but compile for minutes: light optimisation builds them much faster.
  target_compile_options(${name} PRIVATE ${TORVEK_TEST_OPTIMISATION})
  # At that level GCC 12 also takes std::string's inlined concatenation for an out-of-bounds copy
  # (the same false positive as the restrict one in the top-level CMakeLists.txt); the libraries,
  # built at full optimisation, keep these checks.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${name} PRIVATE -Wno-array-bounds -Wno-stringop-overflow)
  endif()
  torvek_precompile(${name} TEST)
  torvek_unity(${name})
  # The servers its cases may load, when it can load any (torvek_tests_need_servers). The browser
  # engine's report of its set-up, a screenful at every start of a program with a web view, stays
  # out of the output, where it buried the failures.
  set(environment QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES=qt.webenginecontext=false TORVEK_SEED=${PROJECT_BINARY_DIR}/seed
      TORVEK_SOURCE_DIR=${PROJECT_SOURCE_DIR} TORVEK_TEST_SERVERS=${PROJECT_BINARY_DIR}/com-servers/${name}.txt
      ${TORVEK_TEST_ENVIRONMENT} ${ARG_ENV})
  set(tests ${name})
  if(ARG_PARTS)
    set(tests)
    set(part 0)
    foreach(filter IN LISTS ARG_PARTS)
      math(EXPR part "${part} + 1")
      add_test(NAME ${name}_part${part} COMMAND ${name} --gtest_filter=${filter}
               WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
      list(APPEND tests ${name}_part${part})
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set_tests_properties(${tests} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 600)
  set_property(GLOBAL APPEND PROPERTY TORVEK_TEST_TARGETS ${name})
endfunction()

# Whether <target> links TorvekCom, itself or through any library it links: such a test can create
# classes by their names from the build's registered servers.
function(torvek_reaches_com target out)
  set(todo ${target})
  set(seen "")
  set(found FALSE)
  while(todo AND NOT found)
    list(POP_FRONT todo current)
    if("${current}" IN_LIST seen OR NOT TARGET ${current})
      continue()
    endif()
    list(APPEND seen ${current})
    if(current STREQUAL "TorvekCom")
      set(found TRUE)
      break()
    endif()
    get_target_property(links ${current} LINK_LIBRARIES)
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    foreach(lib IN LISTS links interface)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
      if(lib AND NOT lib MATCHES "^\\$<|-NOTFOUND$" AND NOT lib MATCHES "^Qt6?::|^GTest::")
        list(APPEND todo ${lib})
      endif()
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Run once every folder is read: each test that can create classes by name depends on every
# registered server (building the test alone builds what its cases load), and the list of the
# servers' files is written where ctest points it, so a run with one missing fails at once naming it
# (testing/test_main.cpp) instead of failing case by case or waiting on a class that never loads.
function(torvek_tests_need_servers)
  get_property(servers GLOBAL PROPERTY TORVEK_COM_SERVERS)
  get_property(tests GLOBAL PROPERTY TORVEK_TEST_TARGETS)
  if(NOT servers OR NOT tests)
    return()
  endif()
  set(lines "")
  foreach(server IN LISTS servers)
    string(APPEND lines "${server}\t$<TARGET_FILE:${server}>\n")
  endforeach()
  foreach(test IN LISTS tests)
    torvek_reaches_com(${test} reaches)
    if(reaches)
      add_dependencies(${test} ${servers})
      file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/com-servers/${test}.txt CONTENT "${lines}")
    endif()
  endforeach()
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

# torvek_fuzz(<name> ENTRY <source> LIBS <libs...> CORPUS <folder> [SERVERS <component servers...>])
# The entry source defines extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t). With
# TORVEK_FUZZERS it becomes the libFuzzer program <name>; with the tests, <name>_replay runs every
# file of the checked-in corpus through the same entry, so every build replays every corpus.
# An entry whose reader creates component classes names their servers: both programs wait for
# them, and TORVEK_FUZZ_SEED names the registered machine store to seed the data root from.
function(torvek_fuzz name)
  cmake_parse_arguments(ARG "" "ENTRY;CORPUS" "LIBS;SERVERS" ${ARGN})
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
    # The replay's main is compiled once (testing/fuzz); the entry compiles as a test does, on the
    # tests' precompiled headers at light optimisation.
    add_executable(${name}_replay ${ARG_ENTRY})
    target_include_directories(${name}_replay PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name}_replay PRIVATE TorvekFuzzReplay ${ARG_LIBS})
    target_compile_options(${name}_replay PRIVATE ${TORVEK_TEST_OPTIMISATION})
    # The tests' precompiled header was made with the test framework's definitions.
    target_compile_options(${name}_replay PRIVATE $<TARGET_PROPERTY:GTest::gtest,INTERFACE_COMPILE_OPTIONS>)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      target_compile_options(${name}_replay PRIVATE -Wno-array-bounds -Wno-stringop-overflow)
    endif()
    torvek_precompile(${name}_replay TEST)
    add_test(NAME ${name}_replay COMMAND ${name}_replay ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_CORPUS})
    set(environment QT_QPA_PLATFORM=offscreen TORVEK_SOURCE_DIR=${PROJECT_SOURCE_DIR} ${TORVEK_TEST_ENVIRONMENT})
    set_tests_properties(${name}_replay PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 600)
  endif()
  if(ARG_SERVERS)
    foreach(program ${name} ${name}_replay)
      if(TARGET ${program})
        target_compile_definitions(${program} PRIVATE TORVEK_FUZZ_SEED="${PROJECT_BINARY_DIR}/seed")
        foreach(server ${ARG_SERVERS})
          if(TARGET ${server})
            add_dependencies(${program} ${server})
          endif()
        endforeach()
      endif()
    endforeach()
  endif()
  # The fuzzers are built with clang and the everyday build with GCC: where clang++ is found, the
  # entry and the sources of the project libraries it links are parsed by clang as tests (label
  # "clang"), so code only GCC takes fails the everyday run, not the next fuzzing campaign. A
  # library's test parses what the submission changed of it (scripts/clang_syntax.sh).
  if(TORVEK_TESTS AND NOT TORVEK_FUZZERS)
    find_program(TORVEK_CLANGXX NAMES clang++)
    if(TORVEK_CLANGXX)
      torvek_clang_syntax_test(${name}_replay ${name}_clang_syntax ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_ENTRY})
      foreach(lib ${ARG_LIBS})
        torvek_clang_syntax_library(${lib})
      endforeach()
    endif()
  endif()
endfunction()

# torvek_clang_syntax_test(<target> <test> [CHANGED_ONLY] <sources...>)
# A test that runs clang++ -fsyntax-only over the sources with the include folders and definitions
# <target> compiles with (its own and those its links pass on). Warnings are GCC's business here.
# In a unity build the target's batches are parsed instead of its sources one by one, which reads
# the heavy headers once a batch rather than once a source (scripts/clang_syntax.sh). CHANGED_ONLY
# parses only what the submission changed (a library's sources; the entries are always parsed).
function(torvek_clang_syntax_test target test)
  cmake_parse_arguments(ARG "CHANGED_ONLY" "" "" ${ARGN})
  set(filter "")
  if(ARG_CHANGED_ONLY)
    set(filter --changed-only)
  endif()
  set(includes "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>")
  set(definitions "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>")
  set(batches "")
  get_target_property(type ${target} TYPE)
  if(TORVEK_UNITY AND NOT type STREQUAL "EXECUTABLE")
    get_target_property(folder ${target} BINARY_DIR)
    set(batches "${folder}/CMakeFiles/${target}.dir/Unity")
  endif()
  add_test(NAME ${test}
    COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/clang_syntax.sh "--batches=${batches}" ${filter}
      ${TORVEK_CLANGXX} -fsyntax-only -std=c++20 -fPIC -w
      "$<$<BOOL:${includes}>:-I$<JOIN:${includes},;-I>>"
      "$<$<BOOL:${definitions}>:-D$<JOIN:${definitions},;-D>>"
      "-I$<TARGET_PROPERTY:${target},BINARY_DIR>/${target}_autogen/include"
      --sources ${ARG_UNPARSED_ARGUMENTS}
    COMMAND_EXPAND_LISTS)
  set_tests_properties(${test} PROPERTIES LABELS clang TIMEOUT 600 SKIP_RETURN_CODE 77)
endfunction()

# One clang syntax test per project library that a fuzz target links, however many link it.
function(torvek_clang_syntax_library lib)
  if(NOT TARGET ${lib})
    return()
  endif()
  get_target_property(imported ${lib} IMPORTED)
  get_target_property(type ${lib} TYPE)
  get_property(done GLOBAL PROPERTY TORVEK_CLANG_SYNTAX_LIBRARIES)
  if(imported OR type STREQUAL "INTERFACE_LIBRARY" OR "${lib}" IN_LIST done)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY TORVEK_CLANG_SYNTAX_LIBRARIES ${lib})
  get_target_property(folder ${lib} SOURCE_DIR)
  get_target_property(listed ${lib} SOURCES)
  set(sources "")
  foreach(source ${listed})
    if(NOT source MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    if(NOT IS_ABSOLUTE "${source}")
      set(source "${folder}/${source}")
    endif()
    # Generated sources are left out: they are not written by hand, and not there yet.
    if(EXISTS "${source}" AND NOT source MATCHES "^${PROJECT_BINARY_DIR}/")
      list(APPEND sources "${source}")
    endif()
  endforeach()
  if(sources)
    torvek_clang_syntax_test(${lib} clang_syntax_${lib} CHANGED_ONLY ${sources})
  endif()
endfunction()

# torvek_check_qt_free(<target>...)
# Pure-logic libraries stay free of Qt: fails the configure step when Qt turns up anywhere in one
# of these targets' links, its own or any reached through the libraries it links (a PRIVATE Qt of
# a shared library below does not count: that library's users never link it).
function(torvek_qt_in_links target chain out)
  get_property(seen GLOBAL PROPERTY TORVEK_QT_FREE_SEEN)
  if("${target}" IN_LIST seen)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY TORVEK_QT_FREE_SEEN ${target})
  if(target MATCHES "^Qt[0-9]*::")
    set(${out} "${chain}" PARENT_SCOPE)
    return()
  endif()
  if(NOT TARGET ${target})
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
  if(NOT links)
    set(links "")
  endif()
  # A static library's own links reach its users (through $<LINK_ONLY:...> when private).
  if(NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT type STREQUAL "SHARED_LIBRARY" AND
     NOT type STREQUAL "MODULE_LIBRARY")
    get_target_property(own ${target} LINK_LIBRARIES)
    if(own)
      list(APPEND links ${own})
    endif()
  endif()
  foreach(link IN LISTS links)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
    if(link MATCHES "^\\$<" OR link STREQUAL "")
      continue()
    endif()
    torvek_qt_in_links(${link} "${chain} -> ${link}" found)
    if(found)
      set(${out} "${found}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

function(torvek_check_qt_free)
  foreach(target IN LISTS ARGN)
    if(NOT TARGET ${target})
      message(FATAL_ERROR "torvek_check_qt_free: no target ${target}")
    endif()
    set_property(GLOBAL PROPERTY TORVEK_QT_FREE_SEEN "")
    # The target's own links, private ones included: the library itself must not use Qt.
    get_target_property(own ${target} LINK_LIBRARIES)
    get_target_property(iface ${target} INTERFACE_LINK_LIBRARIES)
    set(links "")
    foreach(kind own iface)
      if(${kind})
        list(APPEND links ${${kind}})
      endif()
    endforeach()
    set_property(GLOBAL APPEND PROPERTY TORVEK_QT_FREE_SEEN ${target})
    foreach(link IN LISTS links)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      if(link MATCHES "^\\$<" OR link STREQUAL "")
        continue()
      endif()
      torvek_qt_in_links(${link} "${target} -> ${link}" found)
      if(found)
        message(FATAL_ERROR "${target} must not link Qt, but does: ${found}")
      endif()
    endforeach()
  endforeach()
endfunction()
