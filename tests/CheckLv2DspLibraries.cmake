# The LV2 DSP binary needs nothing but the C and C++ runtime, so a headless host loads it where no
# window system, font or image library is installed; and it starts no program (lv2lint's "fork"
# warning).
#   cmake [-DREADELF=path] [-DNM=path] -DBINARY=path -P CheckLv2DspLibraries.cmake

if (NOT READELF)
    set (READELF readelf)
endif ()
if (NOT NM)
    set (NM nm)
endif ()

execute_process (COMMAND "${READELF}" -d "${BINARY}" OUTPUT_VARIABLE dynamic RESULT_VARIABLE status ERROR_VARIABLE errors)
if (NOT status EQUAL 0)
    message (FATAL_ERROR "readelf failed on ${BINARY}: ${errors}")
endif ()

string (REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]]+\\]" needed_lines "${dynamic}")
set (needed "")
set (unexpected "")

foreach (line IN LISTS needed_lines)
    string (REGEX REPLACE ".*\\[([^]]+)\\]" "\\1" library "${line}")
    list (APPEND needed "${library}")

    if (NOT library MATCHES "^(libc|libm|libstdc\\+\\+|libgcc_s)\\.so\\.[0-9]+$" AND NOT library MATCHES "^ld-linux")
        list (APPEND unexpected "${library}")
    endif ()
endforeach ()

if (unexpected)
    message (FATAL_ERROR "${BINARY} needs ${unexpected} besides the C and C++ runtime (all it needs: ${needed})")
endif ()

execute_process (COMMAND "${NM}" -D --undefined-only "${BINARY}" OUTPUT_VARIABLE undefined RESULT_VARIABLE status ERROR_VARIABLE errors)
if (NOT status EQUAL 0)
    message (FATAL_ERROR "nm failed on ${BINARY}: ${errors}")
endif ()

string (REGEX MATCHALL "[ \n](fork|vfork|system|popen|posix_spawnp?|exec[lv]p?e?|execvpe)(@[^\n]*)?\n" starters "${undefined}")
if (starters)
    message (FATAL_ERROR "${BINARY} refers to functions that start programs: ${starters}")
endif ()

message (STATUS "${BINARY} needs only ${needed}, and starts no program")
