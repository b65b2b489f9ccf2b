# Unity builds by folder: the sources of a target that share a folder are compiled together, up to
# SWELL_UNITY_GROUP_SIZE files in one unit. Every source includes the same heavy headers (the
# JSON library, GoogleTest, the engine's registry), and a unit parses and instantiates them once
# for all its files: a fresh build takes about half the processor time.
#
# The files of one unit share one scope: names in a file's anonymous namespace must differ from
# those of the other files in its folder. Configure with -DSWELL_UNITY=OFF to build file by file
# (for tools that read compile_commands.json per source file, say).

include(${CMAKE_CURRENT_LIST_DIR}/folders.cmake)  # swell_targets_below

set(SWELL_UNITY_GROUP_SIZE 8 CACHE STRING "Most source files compiled as one unit (SWELL_UNITY)")

# Puts the .cpp sources of `target` in unity groups, one folder's files at a time.
function(swell_unity_groups target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(base ${target} SOURCE_DIR)
  set(cpp "")
  foreach(src IN LISTS sources)
    if(src MATCHES "\\.cpp$" AND NOT src MATCHES "^\\$<")
      get_filename_component(abs "${src}" ABSOLUTE BASE_DIR "${base}")
      list(APPEND cpp "${abs}")
    endif()
  endforeach()
  list(LENGTH cpp count)
  if(count LESS 2)
    return()
  endif()
  list(SORT cpp)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # GCC takes each source of a unit for a header and warns that a class in it uses a type from
  # the file's anonymous namespace, which is only a fault in a real header.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  foreach(abs IN LISTS cpp)
    get_filename_component(dir "${abs}" DIRECTORY)
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${dir}")
    string(MAKE_C_IDENTIFIER "${rel}" folder)
    if(NOT DEFINED files_in_${folder})
      set(files_in_${folder} 0)
    endif()
    math(EXPR unit "${files_in_${folder}} / ${SWELL_UNITY_GROUP_SIZE}")
    math(EXPR files_in_${folder} "${files_in_${folder}} + 1")
    set_source_files_properties("${abs}" TARGET_DIRECTORY ${target}
                                PROPERTIES UNITY_GROUP "${folder}_${unit}")
  endforeach()
endfunction()

function(swell_unity_build_everything)
  swell_targets_below("${PROJECT_SOURCE_DIR}" targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|EXECUTABLE)$")
      swell_unity_groups(${target})
    endif()
  endforeach()
endfunction()
