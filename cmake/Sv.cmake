# sv_add_test(NAME SOURCES src… LIBS lib… [WIDGETS])
# One Qt Test executable per call, registered with CTest. Widget tests run on the
# offscreen platform so that they need no display.
function(sv_add_test name)
  cmake_parse_arguments(T "WIDGETS" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test sv_testsupport ${T_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set(env "SV_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "SV_BIN_DIR=${SV_OUTPUT_DIR}" "QT_QPA_PLATFORM=offscreen")
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 900)
endfunction()
