# Configures cmake/tests/qt_free once per case and checks that torvek_check_qt_free fails exactly
# the ones where Qt reaches the checked library's link.
#   cmake -DTORVEK_CMAKE_DIR=<cmake folder> -DWORK=<scratch folder> -P qt_free_check.cmake
set(cases
  "clean:pass"
  "direct:fail"
  "static-private:fail"
  "shared-public:fail"
  "shared-private:pass")
set(failures "")
foreach(entry IN LISTS cases)
  string(REPLACE ":" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 expected)
  file(REMOVE_RECURSE ${WORK}/${name})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${TORVEK_CMAKE_DIR}/tests/qt_free -B ${WORK}/${name}
            -DTORVEK_CMAKE_DIR=${TORVEK_CMAKE_DIR} -DCASE=${name}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc EQUAL 0)
    set(got pass)
  else()
    set(got fail)
  endif()
  if(got STREQUAL "fail" AND NOT err MATCHES "Pure must not link Qt, but does: Pure -> .*Qt6::Gui")
    list(APPEND failures "${name}: failed for another reason:\n${err}")
  elseif(NOT got STREQUAL expected)
    list(APPEND failures "${name}: expected ${expected}, got ${got}\n${err}")
  endif()
endforeach()
if(failures)
  string(JOIN "\n" text ${failures})
  message(FATAL_ERROR "${text}")
endif()
