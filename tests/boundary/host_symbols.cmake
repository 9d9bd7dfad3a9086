# cmake -DNM=... -DFILE=wh-host -P host_symbols.cmake
# Fails when the host program carries code of the module framework: the host builds
# against the boundary's interfaces alone, so that it meets modules as an outside host
# does and cannot lean on the framework's own answers.
# cmake -DMODULE_FILES=a.whm,b.whm -DLOOKUPS=name,... -P host_symbols.cmake
# Fails when the folder of the shipped module files holds anything but them and their
# descriptions (a module file of the tests belongs in a folder of its own), or when one
# of them looks up in its host a name other than the framework's own (LOOKUPS): such a
# name (wh_ and lower case, as the framework names them) is a test's seam.
if(DEFINED MODULE_FILES)
  string(REPLACE "," ";" modules "${MODULE_FILES}")
  string(REPLACE "," ";" lookups "${LOOKUPS}")
  set(expected ${modules})
  list(TRANSFORM expected REPLACE "\\.whm$" ".json" OUTPUT_VARIABLE descriptions)
  list(APPEND expected ${descriptions})
  list(GET modules 0 first)
  get_filename_component(folder ${first} DIRECTORY)
  file(GLOB present ${folder}/*)
  list(REMOVE_ITEM present ${expected})
  if(present)
    list(JOIN present ", " shown)
    message(FATAL_ERROR "the shipped folder ${folder} also holds ${shown}")
  endif()
  foreach(module IN LISTS modules)
    if(NOT EXISTS ${module})
      message(FATAL_ERROR "no module file ${module}")
    endif()
    file(STRINGS ${module} names REGEX "^wh_[a-z0-9_]+$")
    list(REMOVE_DUPLICATES names)
    list(REMOVE_ITEM names ${lookups})
    if(names)
      list(JOIN names ", " shown)
      message(FATAL_ERROR "${module} looks up ${shown} in its host")
    endif()
  endforeach()
  message(STATUS "${folder}: the shipped module files alone, looking up only ${LOOKUPS}")
  return()
endif()
execute_process(COMMAND ${NM} -C ${FILE} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} cannot read ${FILE}")
endif()
# A stripped program would pass for want of symbols.
if(NOT symbols MATCHES "wh_host::")
  message(FATAL_ERROR "${FILE} has no symbols to check")
endif()
# The returned string is header-only and built on the boundary types alone: it
# belongs to the interfaces that both sides share.
string(REGEX REPLACE "[^\n]*wh_sdk::MpString[^\n]*\n" "" symbols "${symbols}")
set(classes "MpGuiBase_base|MpGuiBase2|MpGuiBase|WhGuiInvisibleBase|MpGuiGfxBase|GuiPinOwner"
            "|MpGuiPinBase|MpGuiPin|StringGuiPin|MpPluginBase|MpBase2|MpBase|MpFactory|MpBlob"
            "|TimerManager|TimerClient|MpCompletionHandler|WhDrawing|WhGui|wh_sdk")
string(JOIN "" classes ${classes})
string(REGEX MATCHALL "[^\n]*[^A-Za-z0-9_](${classes})(::|[^A-Za-z0-9_:][^\n]*)" found "${symbols}")
if(found)
  list(JOIN found "\n" lines)
  message(FATAL_ERROR "${FILE} contains framework code:\n${lines}")
endif()
message(STATUS "${FILE}: no framework code")
