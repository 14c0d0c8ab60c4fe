# The core (the engine and the tables every format shares) builds with the C++ standard library
# alone: each of its files is compiled on its own with nothing but the core's folder to include
# from, and the headers it reaches are listed. A JUCE header is then not found at all; an X11 one
# (which the system's default include path holds) is named in the list.
#   cmake -DCXX=compiler -DCORE_DIR=source/core -P CheckCoreStandalone.cmake

file (GLOB core_files "${CORE_DIR}/*.cpp" "${CORE_DIR}/*.h")

if (NOT core_files)
    message (FATAL_ERROR "no core sources in ${CORE_DIR}")
endif ()

foreach (file IN LISTS core_files)
    # A header is compiled as a file of its own, as if it were the first thing a format included.
    execute_process (COMMAND "${CXX}" -std=c++17 -x c++ -fsyntax-only -H -I "${CORE_DIR}" "${file}"
                     RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE reached)

    if (NOT status EQUAL 0)
        message (FATAL_ERROR "${file} does not compile with the standard library alone:\n${reached}")
    endif ()

    string (REGEX MATCHALL "[^\n]*(juce_|/X11/)[^\n]*" forbidden "${reached}")

    if (forbidden)
        message (FATAL_ERROR "${file} reaches JUCE or X11 headers:\n${forbidden}")
    endif ()
endforeach ()

list (LENGTH core_files count)
message (STATUS "${count} core files compile with the C++ standard library alone")
