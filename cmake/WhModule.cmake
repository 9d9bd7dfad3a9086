# wh_add_module_file(NAME [TEST] SOURCES src... [JSON desc.json] [LIBS lib...])
# Declares the module file ${WH_MODULE_DIR}/NAME.whm: a shared library whose
# only export is MP_GetFactory, with the framework linked whole, and copies
# the module description beside it as NAME.json. TEST puts both in
# ${WH_TEST_MODULE_DIR} instead: a file that carries a test's seams stays out
# of the folder that is shipped.
function(wh_add_module_file name)
  cmake_parse_arguments(M "TEST" "JSON" "SOURCES;LIBS" ${ARGN})
  if(M_TEST)
    set(folder ${WH_TEST_MODULE_DIR})
    # Where an older build put it.
    file(REMOVE ${WH_MODULE_DIR}/${name}.whm ${WH_MODULE_DIR}/${name}.json)
  else()
    set(folder ${WH_MODULE_DIR})
  endif()
  add_library(${name} MODULE ${M_SOURCES})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    SUFFIX ".whm"
    LIBRARY_OUTPUT_DIRECTORY ${folder}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${WH_SDK3_EXPORTS_MAP})
  # LIBS first: one that links the framework itself (the skin caches) then
  # needs no second copy of it after it, and the override keeps that one
  # copy whole.
  target_link_libraries(${name} PRIVATE ${M_LIBS} "$<LINK_LIBRARY:WHOLE_ARCHIVE,wh_sdk3>")
  set_property(TARGET ${name} PROPERTY LINK_LIBRARY_OVERRIDE_wh_sdk3 WHOLE_ARCHIVE)
  if(WIN32)
    # A DLL exports what is marked dllexport, and WH_EXPORT marks MP_GetFactory alone.
  else()
    target_link_options(${name} PRIVATE
      -Wl,--no-undefined
      -Wl,--version-script=${WH_SDK3_EXPORTS_MAP})
  endif()
  if(WH_FUZZ)
    # The fuzz targets link the modules' code, not the module files.
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
  if(M_JSON)
    get_filename_component(json ${M_JSON} ABSOLUTE)
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${json} ${folder}/${name}.json
      VERBATIM)
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${json})
    set_property(TARGET ${name} PROPERTY WH_DESCRIPTION ${json})
  endif()
endfunction()
