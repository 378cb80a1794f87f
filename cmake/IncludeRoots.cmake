# kvt_include_root(<target> <PUBLIC|PRIVATE|INTERFACE> <folder>...)
#
# Gives the target an include folder of the build that holds only the named folders of the
# source tree (relative to its root), each as a link under its own name ("app/ui" as "ui"). The
# target can then name files of those folders, in quotes or angle brackets, and of no other
# folder of the tree: an include scripts/check-layers refuses, say of a floor of app/ above the
# target's own, fails to compile. A folder of the whole tree ("app", "plugins") as an include
# folder would let every file of it through.
function(kvt_include_root target scope)
    set(root ${CMAKE_BINARY_DIR}/include-roots/${target})
    file(MAKE_DIRECTORY ${root})
    set(names)
    foreach(folder IN LISTS ARGN)
        if(NOT IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${folder})
            message(FATAL_ERROR "kvt_include_root(${target}): no folder ${folder}")
        endif()
        cmake_path(GET folder FILENAME name)
        file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${name} SYMBOLIC)
        list(APPEND names ${name})
    endforeach()
    # A folder an earlier configuration named and this one does not is no longer reachable.
    file(GLOB entries LIST_DIRECTORIES true RELATIVE ${root} ${root}/*)
    foreach(entry IN LISTS entries)
        if(NOT entry IN_LIST names)
            file(REMOVE ${root}/${entry})
        endif()
    endforeach()
    target_include_directories(${target} ${scope} ${root})
endfunction()
