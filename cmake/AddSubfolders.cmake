# Adds every direct subfolder of the current source folder that has a
# CMakeLists.txt, in name order, so that each area owns its own folder. A
# subfolder with sources but no CMakeLists.txt stops the configuration: its
# tests would be left out without a word.
function(wh_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${child})
    if(NOT IS_DIRECTORY ${dir})
      continue()
    endif()
    if(EXISTS ${dir}/CMakeLists.txt)
      add_subdirectory(${child})
    else()
      file(GLOB_RECURSE sources ${dir}/*.cpp ${dir}/*.h)
      if(sources)
        message(FATAL_ERROR "${dir} holds sources but no CMakeLists.txt")
      endif()
    endif()
  endforeach()
endfunction()
