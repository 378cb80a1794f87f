# Unity builds of the libraries, programs and test executables.
#
# Most of a source's compile time goes into parsing the same headers and generating the same
# standard-library (and, in tests, GoogleTest and GoogleMock) template code that every other
# source of its folder generates again; compiling the sources of one folder as one unit does it
# once per folder. A folder is the unit so that a compile error still points at a few related
# files. -DKVT_UNITY_BUILD=OFF compiles every source on its own, as a check that each one
# includes what it uses.
option(KVT_UNITY_BUILD "Compile the sources of each folder as one unit" ON)
# A precompiled header is included in every source of its target: the check compiles without
# them too, so that a source that includes too little fails there.
if(NOT KVT_UNITY_BUILD)
    set(CMAKE_DISABLE_PRECOMPILE_HEADERS ON)
endif()

# kvt_unity_build(target [SEPARATE folder...]): the sources of each folder named after SEPARATE
# (absolute) are still compiled one by one, where the files of a folder name their own constants
# alike.
function(kvt_unity_build target)
    if(NOT KVT_UNITY_BUILD)
        return()
    endif()
    cmake_parse_arguments(PARSE_ARGV 1 unity "" "" "SEPARATE")
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
        # Objects of another target ($<TARGET_OBJECTS:...>) are linked, not compiled.
        if(source MATCHES "^\\$<")
            continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir})
        cmake_path(GET source PARENT_PATH folder)
        if(folder IN_LIST unity_SEPARATE)
            continue()
        endif()
        cmake_path(RELATIVE_PATH folder BASE_DIRECTORY ${source_dir})
        set_source_files_properties(${source} TARGET_DIRECTORY ${target}
            PROPERTIES UNITY_GROUP "${folder}")
    endforeach()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()
