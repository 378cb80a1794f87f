# Checks the enciphered module-definition files with kvt-cipher: every plain definition of
# SOURCE_DIR has its enciphered copy in DATA_DIR, named MDF + the same four digits + .XMKV, and
# that copy deciphers back to the source; the enciphered fixtures under FIXTURE_DIR decipher to
# their plain sources beside them, except the one whose trailer was damaged, which is refused.
# Run with: cmake -DCIPHER=... -DSOURCE_DIR=... -DDATA_DIR=... -DFIXTURE_DIR=... -DWORK_DIR=... -P
foreach(arg CIPHER SOURCE_DIR DATA_DIR FIXTURE_DIR WORK_DIR)
    if(NOT DEFINED ${arg})
        message(FATAL_ERROR "${arg} is not set")
    endif()
endforeach()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(plain ${WORK_DIR}/plain)

# Deciphering gives the source followed by the blanks that filled up its last 16-byte block.
function(expect_deciphers_to enciphered source)
    execute_process(COMMAND ${CIPHER} decipher ${enciphered} ${plain}
                    RESULT_VARIABLE result ERROR_VARIABLE error)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${enciphered} does not decipher: ${error}")
    endif()
    file(READ ${plain} deciphered)
    file(READ ${source} expected)
    string(LENGTH "${deciphered}" deciphered_length)
    string(LENGTH "${expected}" expected_length)
    math(EXPR padding "${deciphered_length} - ${expected_length}")
    string(SUBSTRING "${deciphered}" 0 ${expected_length} head)
    string(SUBSTRING "${deciphered}" ${expected_length} -1 tail)
    if(NOT head STREQUAL expected OR padding LESS 0 OR padding GREATER 15
       OR NOT tail MATCHES "^ *$")
        message(FATAL_ERROR "${enciphered} does not decipher to ${source}")
    endif()
endfunction()

file(GLOB sources ${SOURCE_DIR}/*.xmd)
file(GLOB outputs RELATIVE ${DATA_DIR} ${DATA_DIR}/MDF*.XMKV)
list(LENGTH sources source_count)
list(LENGTH outputs output_count)
if(source_count EQUAL 0 OR NOT source_count EQUAL output_count)
    message(FATAL_ERROR "${source_count} sample definitions but ${output_count} enciphered "
                        "files in ${DATA_DIR}: ${outputs}")
endif()
foreach(source IN LISTS sources)
    get_filename_component(name ${source} NAME_WE)
    expect_deciphers_to(${DATA_DIR}/${name}.XMKV ${source})
endforeach()

foreach(fixture wrong-trailer/MDF0c20 same-module-id/MDF0d00 same-module-id/MDF0d20)
    expect_deciphers_to(${FIXTURE_DIR}/${fixture}.XMKV ${FIXTURE_DIR}/${fixture}.xmd)
endforeach()

execute_process(COMMAND ${CIPHER} decipher ${FIXTURE_DIR}/wrong-trailer/MDF0c00.XMKV ${plain}
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
if(result EQUAL 0)
    message(FATAL_ERROR "the fixture with the damaged trailer deciphers")
endif()

file(REMOVE_RECURSE ${WORK_DIR})
