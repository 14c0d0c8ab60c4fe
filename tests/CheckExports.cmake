# A plug-in binary must export its entry points and nothing else (nm -D --defined-only).
#   cmake [-DNM=path] -DBINARY=path -DEXPECTED="sym1;sym2" -P CheckExports.cmake
# NM names the binutils of the binary's architecture (a cross build's); the machine's own nm else.

if (NOT NM)
    set (NM nm)
endif ()

execute_process (COMMAND "${NM}" -D --defined-only "${BINARY}"
                 OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_VARIABLE errors)

if (NOT status EQUAL 0)
    message (FATAL_ERROR "nm failed on ${BINARY}: ${errors}")
endif ()

string (REPLACE "\n" ";" lines "${listing}")
set (exported "")

foreach (line IN LISTS lines)
    # "address type name": the name is the last field.
    if (line MATCHES "^[0-9a-fA-F]+ [A-Za-z] (.+)$")
        list (APPEND exported "${CMAKE_MATCH_1}")
    endif ()
endforeach ()

list (SORT exported)
set (wanted ${EXPECTED})
list (SORT wanted)

if (NOT exported STREQUAL wanted)
    message (FATAL_ERROR "${BINARY} exports\n  ${exported}\nbut should export only\n  ${wanted}")
endif ()

message (STATUS "${BINARY} exports only ${exported}")
