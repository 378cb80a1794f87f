# kvt_version_record(<target> [FILE_VERSION <text>] [ORIGINAL_FILENAME <name>]
#                    [COMMENTS <text>] [SPECIAL_BUILD <text>])
#
# Gives the target's binary its version record: a section ".kvt_version" holding the magic line
# "KVT-VERSION-RECORD" and then one "Key=Value" line each for FileVersion, OriginalFilename,
# Comments and, when given, SpecialBuild (docs/version-record.md). The record is read from the
# file's bytes without loading it, so any binary can carry one: the program, its libraries,
# the updater, the plug-ins.
#
# FILE_VERSION defaults to the project's version with four numbers (6.0.12 gives "6.0.12.0"),
# ORIGINAL_FILENAME to the name of the target's file, COMMENTS to nothing.
function(kvt_version_record target)
    cmake_parse_arguments(PARSE_ARGV 1 record "" "FILE_VERSION;ORIGINAL_FILENAME;COMMENTS;SPECIAL_BUILD" "")
    if(record_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "kvt_version_record: unknown arguments ${record_UNPARSED_ARGUMENTS}")
    endif()

    # An empty FILE_VERSION given on purpose stays empty.
    list(FIND ARGN FILE_VERSION fileVersionGiven)
    if(fileVersionGiven EQUAL -1)
        set(record_FILE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
        foreach(part PATCH TWEAK)
            if("${PROJECT_VERSION_${part}}" STREQUAL "")
                string(APPEND record_FILE_VERSION ".0")
            else()
                string(APPEND record_FILE_VERSION ".${PROJECT_VERSION_${part}}")
            endif()
        endforeach()
    endif()
    if(NOT DEFINED record_ORIGINAL_FILENAME)
        set(record_ORIGINAL_FILENAME "$<TARGET_FILE_NAME:${target}>")
    endif()

    set(literal "    \"KVT-VERSION-RECORD\\n\"\n")
    _kvt_version_record_line(literal FileVersion "${record_FILE_VERSION}")
    _kvt_version_record_line(literal OriginalFilename "${record_ORIGINAL_FILENAME}")
    _kvt_version_record_line(literal Comments "${record_COMMENTS}")
    if(DEFINED record_SPECIAL_BUILD)
        _kvt_version_record_line(literal SpecialBuild "${record_SPECIAL_BUILD}")
    endif()

    set(source ${CMAKE_CURRENT_BINARY_DIR}/version-records/${target}.c)
    file(GENERATE OUTPUT ${source} CONTENT
"/* The version record of ${target}, made by kvt_version_record. */
__attribute__((section(\".kvt_version\"), used))
static const char kvt_version_record[] =
${literal};
")
    target_sources(${target} PRIVATE ${source})
endfunction()

# Appends "Key=Value" as one line of a C string literal to the variable.
function(_kvt_version_record_line variable key value)
    if(value MATCHES "[\r\n]")
        message(FATAL_ERROR "kvt_version_record: the value of ${key} holds a line break")
    endif()
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    set(${variable} "${${variable}}    \"${key}=${value}\\n\"\n" PARENT_SCOPE)
endfunction()
