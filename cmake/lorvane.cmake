# Build settings shared by every target of the project.

set(LORVANE_WARNINGS -Wall -Wextra)
set(LORVANE_PREFIX_MAP "-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=" "-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=")

if(LORVANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(LORVANE_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
add_compile_options(-g ${LORVANE_PREFIX_MAP})
# Exported symbols let the call-stack listing name the program's own functions.
add_link_options(-rdynamic)

# lorvane_library(name dir [EXCLUDE files...] [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# Every .cpp of the folder belongs to the library; a folder with none yet is an interface target.
function(lorvane_library name dir)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
  foreach(ex ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/${dir}/${ex})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/${dir})
    target_compile_options(${name} PRIVATE ${LORVANE_WARNINGS})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/${dir})
    target_link_libraries(${name} INTERFACE ${ARG_PUBLIC_DEPS})
  endif()
endfunction()

# lorvane_archive(target output list [DEPENDS files...]): packs the files that list names (paths
# relative to the list's folder) into the resource archive output with tools/arcpack, again whenever
# the list or one of the files changes.
function(lorvane_archive target output list)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  add_custom_command(OUTPUT ${output}
                     COMMAND arcpack ${output} ${list}
                     DEPENDS arcpack ${list} ${ARG_DEPENDS}
                     COMMENT "Packing ${output}")
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()

# The fuzzers' coverage has to reach into the libraries they exercise.
if(LORVANE_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
  # Files written by the fuzzers are scratch: they skip the disk sync, which costs milliseconds a run.
  add_compile_definitions(LORVANE_FUZZ_BUILD=1)
endif()
