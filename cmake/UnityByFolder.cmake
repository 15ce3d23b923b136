# A whole build spends most of its time parsing the same headers again. With CORVALEN_UNITY
# (scripts/test turns it on) each library and test program compiles from a few large sources, each
# up to eight files of one folder: they share the parsing of their headers and the code of the
# templates they use. A name local to one file meets only the files of its own folder. Off by
# default, where an edit recompiles one file and not its group.
option(CORVALEN_UNITY "Compile the libraries and test programs from groups of files of one folder" OFF)

function(corvalen_unity_by_folder target)
  if(NOT CORVALEN_UNITY)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  list(SORT sources)
  foreach(src ${sources})
    if(NOT src MATCHES "\\.cpp$" OR src MATCHES "_autogen/")
      continue()
    endif()
    get_filename_component(folder ${src} DIRECTORY)
    string(MAKE_C_IDENTIFIER "${folder}" key)
    if(NOT DEFINED count_${key})
      set(count_${key} 0)
    endif()
    math(EXPR chunk "${count_${key}} / 8")
    math(EXPR count_${key} "${count_${key}} + 1")
    set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "${key}_${chunk}")
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # GCC takes a file's anonymous namespace for a header's when the file is included in a group.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()
