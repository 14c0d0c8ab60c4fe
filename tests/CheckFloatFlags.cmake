# Every compile of what computes the plug-in's output (our sources in source/, lv2/, clap/ and tools/, and
# JUCE's module sources, which hold the parameters' arithmetic) keeps floating-point contraction off
# and never asks for fast maths, whatever the compiler, the sanitizers or the cross toolchain: the
# golden renders promise the same bits everywhere. Test programs that only load the built binaries
# compute none of it.
#   cmake -DCOMMANDS=build/compile_commands.json -DSOURCE_DIR=. -P CheckFloatFlags.cmake

file (READ "${COMMANDS}" json)
string (JSON count LENGTH "${json}")

if (count EQUAL 0)
    message (FATAL_ERROR "${COMMANDS} lists no compiles")
endif ()

set (checked 0)
set (bad "")
math (EXPR last "${count} - 1")

foreach (i RANGE ${last})
    string (JSON file GET "${json}" ${i} file)
    string (JSON command ERROR_VARIABLE no_command GET "${json}" ${i} command)

    if (no_command)
        string (JSON command GET "${json}" ${i} arguments)
    endif ()

    file (RELATIVE_PATH relative "${SOURCE_DIR}" "${file}")

    if (NOT file MATCHES "\\.cpp$" OR NOT (relative MATCHES "^(source|lv2|clap|tools)/" OR file MATCHES "/juce_[a-z_0-9]+/juce_[a-z_0-9]+\\.cpp$"))
        continue ()
    endif ()

    math (EXPR checked "${checked} + 1")

    if (NOT command MATCHES "-ffp-contract=off|/fp:precise" OR command MATCHES "-ffast-math|-Ofast|-funsafe-math|/fp:fast")
        list (APPEND bad "${file}")
    endif ()
endforeach ()

if (bad)
    list (JOIN bad "\n  " listing)
    message (FATAL_ERROR "compiled without -ffp-contract=off (or with fast maths):\n  ${listing}")
endif ()

message (STATUS "${checked} C++ compiles keep floating-point contraction off")
