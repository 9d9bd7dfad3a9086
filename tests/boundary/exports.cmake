# cmake -DOBJDUMP=... -DFILE=x.whm -P exports.cmake
# Fails unless the DLL's export table lists MP_GetFactory, undecorated, as its only name.
execute_process(COMMAND ${OBJDUMP} -p ${FILE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump cannot read ${FILE}")
endif()
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${FILE} exports nothing")
endif()
string(SUBSTRING "${dump}" ${at} -1 table)
# The table ends at the first blank line; each entry reads "[   0] NAME".
string(REGEX MATCH "^[^\n]*\n(([^\n]+\n)*)" block "${table}")
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" entries "${CMAKE_MATCH_1}")
list(LENGTH entries count)
if(NOT count EQUAL 1 OR NOT entries MATCHES "\\] MP_GetFactory$")
  message(FATAL_ERROR "${FILE} exports [${entries}], not MP_GetFactory alone")
endif()
message(STATUS "${FILE}: ${entries}")
