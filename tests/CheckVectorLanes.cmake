# The delay engine's stereo pairs are computed in the processor's vector lanes, not in its scalar
# fallback: the compiled engine (DelayEngine.cpp's object among OBJECTS) is disassembled and must hold
# the pair code's own instructions, the lane-wise finiteness test (x - x == 0 on both lanes at once)
# and two-lane arithmetic. A compiler or flag that dropped the vector path would leave neither.
#   cmake -DOBJDUMP=path -DOBJECTS="a.o;b.o" -DPROCESSOR=aarch64|x86_64 -P CheckVectorLanes.cmake

cmake_minimum_required (VERSION 3.22)

set (engine "")
foreach (object IN LISTS OBJECTS)
    if (object MATCHES "DelayEngine\\.cpp\\.o(bj)?$")
        set (engine "${object}")
    endif ()
endforeach ()

if (NOT engine)
    message (FATAL_ERROR "no DelayEngine object among ${OBJECTS}")
endif ()

execute_process (COMMAND "${OBJDUMP}" -d --no-show-raw-insn "${engine}" OUTPUT_VARIABLE code RESULT_VARIABLE status)
if (NOT status EQUAL 0)
    message (FATAL_ERROR "${OBJDUMP} could not read ${engine}")
endif ()

if (PROCESSOR MATCHES "^(aarch64|arm64)$")
    set (compare "fcmeq[ \t]+v[0-9]+\\.2s, v[0-9]+\\.2s, #0\\.0")
    set (arithmetic "f(add|sub|mul)[ \t]+v[0-9]+\\.2s")
    set (lanes "NEON")
elseif (PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    set (compare "cmpeqps")
    set (arithmetic "(add|sub|mul)ps")
    set (lanes "SSE2")
else ()
    message (FATAL_ERROR "no vector lanes known for ${PROCESSOR}")
endif ()

string (REGEX MATCHALL "${compare}" compares "${code}")
string (REGEX MATCHALL "${arithmetic}" operations "${code}")
list (LENGTH compares compare_count)
list (LENGTH operations operation_count)

if (compare_count EQUAL 0 OR operation_count LESS 10)
    message (FATAL_ERROR "${engine}: ${compare_count} lane-wise finiteness tests and ${operation_count} two-lane "
                         "operations: the engine does not run its pairs in ${lanes} lanes")
endif ()

message (STATUS "${engine}: ${lanes} lanes (${compare_count} lane-wise finiteness tests, ${operation_count} two-lane operations)")
