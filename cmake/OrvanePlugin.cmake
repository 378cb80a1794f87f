# add_orvane_plugin(<NAME> VERSION <x.y> SOURCES <file>... [LOGIC <file>...]
#                   [DEFINITIONS <definition>...] [FIXTURE])
#
# Builds one plug-in of the program from its sources and the shared plug-in code
# (plugins/common, the target plugin_common):
#
# - <NAME>_logic: an object library of the LOGIC files, position-independent, with the core
#   library, wx (core, base), the contract as "common/..." and the plug-in's own folder as
#   "<folder>/..." (no other plug-in's); tests link it to test the logic without the library.
#   Always made (empty without LOGIC files).
# - <NAME>: the plug-in itself, a MODULE library "<NAME>.o6p" (no prefix) from SOURCES, the logic
#   objects and plugin_common. A version script exports exactly Validate, GetName, PreExecute and
#   Execute. It links libKVT_Core.so and wx, and finds the core library by a RUNPATH relative to
#   its own folder ($ORIGIN/../../bin: "data/Plug Ins" beside "bin"), so loaded alone it finds
#   that one copy, and loaded by the program it uses the program's, whose module database is
#   scanned. Its version record carries VERSION as its file version (1.2 gives "1.2.0.0"). It
#   is built into <build>/data/Plug Ins/ with mode 0644, since the program refuses a plug-in
#   that others may write.
#
# DEFINITIONS: compile definitions of SOURCES and LOGIC (one source built twice as two plug-ins).
# FIXTURE: a plug-in for the tests, built into <build>/test-fixtures/plugins/ and never
# installed; listed in the global property ORVANE_PLUGIN_FIXTURES.
#
# Every real plug-in's target is appended to the global property ORVANE_PLUGINS; the tests of
# the contract and of the program iterate it (and ORVANE_PLUGIN_FIXTURES), each plug-in with the
# VERSION it declared (its target property ORVANE_PLUGIN_VERSION).
set(ORVANE_PLUGIN_VERSION_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/OrvanePlugin.version)
define_property(GLOBAL PROPERTY ORVANE_PLUGINS
    BRIEF_DOCS "The real plug-ins' targets"
    FULL_DOCS "Every target add_orvane_plugin made without FIXTURE, in the order made.")
define_property(GLOBAL PROPERTY ORVANE_PLUGIN_FIXTURES
    BRIEF_DOCS "The test plug-ins' targets"
    FULL_DOCS "Every target add_orvane_plugin made with FIXTURE, in the order made.")

function(add_orvane_plugin name)
    cmake_parse_arguments(PARSE_ARGV 1 plugin "FIXTURE" "VERSION" "SOURCES;LOGIC;DEFINITIONS")
    if(plugin_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "add_orvane_plugin(${name}): unknown arguments ${plugin_UNPARSED_ARGUMENTS}")
    endif()
    if(NOT plugin_VERSION MATCHES "^[0-9]+\\.[0-9]+$")
        message(FATAL_ERROR "add_orvane_plugin(${name}): VERSION must be <major>.<minor>, not '${plugin_VERSION}'")
    endif()
    if(NOT plugin_SOURCES)
        message(FATAL_ERROR "add_orvane_plugin(${name}): no SOURCES")
    endif()

    if(NOT plugin_LOGIC)
        # An object library needs a source; a plug-in without logic of its own gets an empty one.
        set(plugin_LOGIC ${CMAKE_CURRENT_BINARY_DIR}/${name}_logic_empty.cpp)
        file(CONFIGURE OUTPUT ${plugin_LOGIC} CONTENT "// ${name} has no logic of its own.\n")
    endif()
    add_library(${name}_logic OBJECT ${plugin_LOGIC})
    set_target_properties(${name}_logic PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_link_libraries(${name}_logic PUBLIC plugin_common_interface)
    cmake_path(RELATIVE_PATH CMAKE_CURRENT_SOURCE_DIR BASE_DIRECTORY ${CMAKE_SOURCE_DIR}
        OUTPUT_VARIABLE own_folder)
    kvt_include_root(${name}_logic PUBLIC ${own_folder})
    target_compile_definitions(${name}_logic PUBLIC ${plugin_DEFINITIONS})

    if(plugin_FIXTURE)
        set(folder ${CMAKE_BINARY_DIR}/test-fixtures/plugins)
        set_property(GLOBAL APPEND PROPERTY ORVANE_PLUGIN_FIXTURES ${name})
    else()
        set(folder "${CMAKE_BINARY_DIR}/data/Plug Ins")
        set_property(GLOBAL APPEND PROPERTY ORVANE_PLUGINS ${name})
    endif()

    add_library(${name} MODULE ${plugin_SOURCES} $<TARGET_OBJECTS:${name}_logic>
        $<TARGET_OBJECTS:plugin_common>)
    target_link_libraries(${name} PRIVATE ${name}_logic)
    # The same RUNPATH in the build and installed: the core library in "bin" beside the data
    # folder, and no absolute folder of the build that an installed copy would still search.
    set_target_properties(${name} PROPERTIES
        PREFIX "" SUFFIX ".o6p"
        LIBRARY_OUTPUT_DIRECTORY "${folder}"
        BUILD_WITH_INSTALL_RPATH ON
        INSTALL_RPATH "\$ORIGIN/../../bin"
        LINK_DEPENDS ${ORVANE_PLUGIN_VERSION_SCRIPT})
    # Every symbol is found at link time, except under clang's sanitizers: their runtime is part
    # of the program that loads the plug-in, not a library the plug-in links.
    set(no_undefined "LINKER:--no-undefined")
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND (KVT_SANITIZE OR FUZZ))
        set(no_undefined)
    endif()
    target_link_options(${name} PRIVATE
        "LINKER:--version-script=${ORVANE_PLUGIN_VERSION_SCRIPT}"
        ${no_undefined}
        "LINKER:--enable-new-dtags")
    kvt_version_record(${name} FILE_VERSION "${plugin_VERSION}.0.0")
    # VERSION as declared, for the contract tests to hold the record to.
    set_target_properties(${name} PROPERTIES ORVANE_PLUGIN_VERSION "${plugin_VERSION}")
    # The linker makes the file executable; the program loads only what others cannot write,
    # and a library needs no execute bit to be loaded.
    add_custom_command(TARGET ${name} POST_BUILD
        COMMAND chmod 0644 "$<TARGET_FILE:${name}>"
        VERBATIM)
endfunction()
