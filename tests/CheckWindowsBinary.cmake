# A Windows binary built here must stand alone on a user's machine: it imports only DLLs that
# Windows itself ships (no C++ runtime, GCC or threading DLL, no codec or image library beside it),
# and a plug-in exports exactly its entry points (objdump -p, MinGW's binutils).
#   cmake -DOBJDUMP=path -DBINARY=path [-DEXPECTED="sym1;sym2"] -P CheckWindowsBinary.cmake

cmake_minimum_required (VERSION 3.22)

execute_process (COMMAND "${OBJDUMP}" -p "${BINARY}" OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_VARIABLE errors)

if (NOT status EQUAL 0)
    message (FATAL_ERROR "objdump failed on ${BINARY}: ${errors}")
endif ()

# Windows' own libraries that JUCE and the C runtime use; anything else would have to be installed.
set (system_dlls advapi32 bcrypt comctl32 comdlg32 crypt32 d2d1 d3d11 dwmapi dwrite dxgi gdi32 imm32 iphlpapi kernel32
                 msvcrt ole32 oleaut32 opengl32 rpcrt4 setupapi shell32 shlwapi user32 uxtheme version winhttp wininet
                 winmm ws2_32 wsock32)

string (REPLACE "\n" ";" lines "${listing}")
set (imports "")
set (exports "")
set (in_exports FALSE)

foreach (line IN LISTS lines)
    if (line MATCHES "DLL Name: (.+)$")
        string (TOLOWER "${CMAKE_MATCH_1}" dll)
        list (APPEND imports "${dll}")
    elseif (line MATCHES "\\[Ordinal/Name Pointer\\] Table")
        set (in_exports TRUE)
    elseif (in_exports AND line MATCHES "^\t\\[ *[0-9]+\\] (.+)$")
        list (APPEND exports "${CMAKE_MATCH_1}")
    elseif (in_exports AND line STREQUAL "")
        set (in_exports FALSE)
    endif ()
endforeach ()

if (NOT imports)
    message (FATAL_ERROR "no imports found in ${BINARY}: not a Windows binary?")
endif ()

foreach (dll IN LISTS imports)
    string (REGEX REPLACE "\\.dll$" "" name "${dll}")
    if (NOT name IN_LIST system_dlls AND NOT name MATCHES "^api-ms-win-")
        message (FATAL_ERROR "${BINARY} needs ${dll}, which Windows does not ship (imports: ${imports})")
    endif ()
endforeach ()

if (DEFINED EXPECTED)
    list (SORT exports)
    set (wanted ${EXPECTED})
    list (SORT wanted)
    if (NOT exports STREQUAL wanted)
        message (FATAL_ERROR "${BINARY} exports\n  ${exports}\nbut should export only\n  ${wanted}")
    endif ()
endif ()

message (STATUS "${BINARY} imports only Windows' own ${imports}; exports: ${exports}")
