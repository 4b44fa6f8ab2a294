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

# sv_copy_to_output(TARGET SUBDIR FILE…)
# Copies the files into SV_OUTPUT_DIR/SUBDIR, beside the programs, by a target built with all.
function(sv_copy_to_output target subdir)
  set(out)
  foreach(f ${ARGN})
    get_filename_component(n ${f} NAME)
    add_custom_command(OUTPUT ${SV_OUTPUT_DIR}/${subdir}/${n}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${f} ${SV_OUTPUT_DIR}/${subdir}/${n}
      DEPENDS ${f} VERBATIM)
    list(APPEND out ${SV_OUTPUT_DIR}/${subdir}/${n})
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${out})
endfunction()

# sv_translate_template(TEMPLATE OUTPUT DOMAIN desktop|xml)
# Makes OUTPUT from TEMPLATE with the texts of po/DOMAIN in every language its LINGUAS names:
# desktop entries ("desktop") and the XML files that gettext has rules for ("xml": AppStream
# metainfo, shared MIME info).
function(sv_translate_template template output domain kind)
  set(podir ${PROJECT_SOURCE_DIR}/po/${domain})
  file(GLOB pos ${podir}/*.po)
  add_custom_command(OUTPUT ${output}
    COMMAND ${MSGFMT} --${kind} --template=${template} -d ${podir} -o ${output}
    DEPENDS ${template} ${podir}/LINGUAS ${pos} VERBATIM)
endfunction()
