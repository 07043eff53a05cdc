# nuvra_library(<folder> [DEPS lib...]): static library nuvra_<folder> from every .cpp
# below src/<folder>, with src/ as the include root so headers are "<folder>/x.h".
# A folder without sources yet defines nothing. A DEP nuvra_<name> must name a folder
# src/<name>: one whose library is not (yet) defined, because it has no sources yet or is
# configured later, is skipped, so subsystems can land in any order; a name with no such
# folder is a typo or a removed subsystem and stops configuration.
function(nuvra_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp")
  if(NOT srcs)
    return()
  endif()
  add_library(nuvra_${folder} STATIC ${srcs})
  target_include_directories(nuvra_${folder} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  foreach(dep IN LISTS ARG_DEPS)
    if(dep MATCHES "^nuvra_(.+)$")
      if(NOT IS_DIRECTORY "${PROJECT_SOURCE_DIR}/src/${CMAKE_MATCH_1}")
        message(FATAL_ERROR "nuvra_${folder}: dependency ${dep} names no folder src/${CMAKE_MATCH_1}")
      endif()
      target_link_libraries(nuvra_${folder} PUBLIC "$<TARGET_NAME_IF_EXISTS:${dep}>")
    else()
      target_link_libraries(nuvra_${folder} PUBLIC ${dep})
    endif()
  endforeach()
endfunction()

# nuvra_library_for(<name> <out-var>): the library a fuzz target or benchmark named
# <folder>_<rest> links to — the longest underscore-separated prefix of <name> that is a
# nuvra_<folder> target. Stops configuration when none is.
function(nuvra_library_for name out_var)
  set(lib "")
  string(REPLACE "_" ";" parts "${name}")
  set(prefix "")
  foreach(p IN LISTS parts)
    if(prefix STREQUAL "")
      set(prefix "${p}")
    else()
      set(prefix "${prefix}_${p}")
    endif()
    if(TARGET nuvra_${prefix})
      set(lib nuvra_${prefix})
    endif()
  endforeach()
  if(lib STREQUAL "")
    message(FATAL_ERROR "${name}: no nuvra_<folder> library matches its name")
  endif()
  set(${out_var} ${lib} PARENT_SCOPE)
endfunction()
