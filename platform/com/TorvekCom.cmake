# Server libraries of the component runtime.
#
# torvek_com_server(<target> SOURCES ... [LIBS ...] [NO_REGISTER])
#   Builds a loadable module (one of its sources holds TORVEK_COM_SERVER(...)) linked with TorvekCom
#   and, after each build, registers it into the build tree's machine store
#   (${PROJECT_BINARY_DIR}/seed/config), which every test's data root and the sample run copy.
#   Tests that create the module's classes add a dependency on the target:
#     add_dependencies(<test target> <server target>)
#   Each registered server is listed in the global property TORVEK_COM_SERVERS, so that whatever
#   needs the complete seed (the sample home) can wait for all of them.
#   The registry store locks its file and replaces it atomically, so parallel builds may register
#   several servers at once.
function(torvek_com_server name)
  cmake_parse_arguments(ARG "NO_REGISTER" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR})
  target_link_libraries(${name} PRIVATE TorvekCom ${ARG_LIBS})
  # Unresolved symbols must fail the build, not the first dlopen. A clang sanitizer build leaves
  # its runtime's symbols to the program that loads the module.
  if(NOT TORVEK_FUZZERS)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  torvek_precompile(${name})
  # A server's sources compile in unity batches as a library's do.
  if(COMMAND torvek_unity)
    torvek_unity(${name})
  endif()
  if(NOT ARG_NO_REGISTER)
    set_property(GLOBAL APPEND PROPERTY TORVEK_COM_SERVERS ${name})
    add_dependencies(${name} torvek-regsvr)
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND torvek-regsvr --root ${PROJECT_BINARY_DIR}/seed $<TARGET_FILE:${name}>
      COMMENT "Registering ${name} in the build's machine store"
      VERBATIM)
  endif()
endfunction()

# torvek_record_library_path(<target> [NAME <name>])
#   For a plain shared library (no classes) that programs load by name (platform/com/module_names.h):
#   after each build, records the built file's path under <name> (default: the target's name) in
#   the build tree's machine store, beside the servers' registrations. The target joins
#   TORVEK_COM_SERVERS, so what waits for the complete seed waits for it too.
function(torvek_record_library_path target)
  cmake_parse_arguments(ARG "" "NAME" "" ${ARGN})
  if(NOT ARG_NAME)
    set(ARG_NAME ${target})
  endif()
  set_property(GLOBAL APPEND PROPERTY TORVEK_COM_SERVERS ${target})
  add_dependencies(${target} torvek-regsvr)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND torvek-regsvr --root ${PROJECT_BINARY_DIR}/seed --library ${ARG_NAME} $<TARGET_FILE:${target}>
    COMMENT "Recording ${target} in the build's machine store"
    VERBATIM)
endfunction()
