# Settings every target that compiles JUCE shares, and the libraries Debian's JUCE leaves to its users.

add_library (halvortine_juce_settings INTERFACE)

target_compile_definitions (halvortine_juce_settings
    INTERFACE
        # A delay needs neither a browser nor the network.
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        # Codecs stay out of the plug-in binaries; only the render tool reads FLAC.
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_MODAL_LOOPS_PERMITTED=0
        JUCE_STRICT_REFCOUNTEDPOINTER=1)

# JUCE 7 shows its splash screen unless told not to; JUCE 8 has none and warns about the flag.
if (HALVORTINE_JUCE_VERSION VERSION_LESS 8)
    target_compile_definitions (halvortine_juce_settings INTERFACE JUCE_DISPLAY_SPLASH_SCREEN=0)
endif ()

# JUCE from 7.0.6 on writes the VST3 bundle's moduleinfo.json by loading the built plug-in into a
# helper program of its own. A sanitizer build's plug-in cannot be loaded there (the sanitizer's
# runtime must come first in a process), so those builds, which only the tests load, go without it.
set (HALVORTINE_VST3_MANIFEST_OPTIONS "")
if (HALVORTINE_SANITIZERS AND HALVORTINE_JUCE_VERSION VERSION_GREATER_EQUAL 7.0.6)
    set (HALVORTINE_VST3_MANIFEST_OPTIONS VST3_AUTO_MANIFEST FALSE)
endif ()

# The same numbers from every compiler: no multiply-add fused into one rounding (GCC fuses in GNU
# mode, clang by default, and arm64 always has the instruction), IEEE rounding as the language
# defines it (nothing like -ffast-math anywhere). For everything that compiles our code or JUCE's
# parameter arithmetic, the sanitizer, fuzzing and cross builds included; also at link time, where
# link-time optimisation compiles again.
target_compile_options (halvortine_juce_settings INTERFACE $<IF:$<CXX_COMPILER_ID:MSVC>,/fp:precise,-ffp-contract=off>)
target_link_options (halvortine_juce_settings INTERFACE $<$<NOT:$<CXX_COMPILER_ID:MSVC>>:-ffp-contract=off>)

target_link_libraries (halvortine_juce_settings
    INTERFACE
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

# Link-time optimisation for the shipped binaries only (halvortine_link_time_optimised). With GCC
# every object also carries plain machine code beside its LTO bytecode, so the tests, benchmarks and
# build tools link it as it is: a link-time optimised link compiles all of JUCE again, and doing
# that for each of a dozen executables costs more than the whole compile. Other compilers get JUCE's
# own settings for everything.
set (HALVORTINE_FAT_LTO OFF)

if (HALVORTINE_LTO)
    if (CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        set (HALVORTINE_FAT_LTO ON)
        target_compile_options (halvortine_juce_settings INTERFACE $<$<CONFIG:Release>:-flto=auto -ffat-lto-objects>)
    else ()
        target_link_libraries (halvortine_juce_settings INTERFACE juce::juce_recommended_lto_flags)
    endif ()
endif ()

function (halvortine_link_time_optimised)
    if (HALVORTINE_FAT_LTO)
        foreach (target IN LISTS ARGN)
            target_link_options (${target} PRIVATE $<$<CONFIG:Release>:-flto=auto>)
        endforeach ()
    endif ()
endfunction ()

# The sanitizers, for everything that compiles our code or loads our binaries: a test that loads a
# plug-in built with a sanitizer must carry the sanitizer's runtime itself.
add_library (halvortine_sanitizers INTERFACE)

if (HALVORTINE_SANITIZERS)
    target_compile_options (halvortine_sanitizers INTERFACE
        -fsanitize=${HALVORTINE_SANITIZERS} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    target_link_options (halvortine_sanitizers INTERFACE -fsanitize=${HALVORTINE_SANITIZERS})
endif ()

target_link_libraries (halvortine_juce_settings INTERFACE halvortine_sanitizers)

# Coverage for the fuzzers everywhere; only the fuzzer executables link libFuzzer's main.
if (HALVORTINE_FUZZERS)
    target_compile_options (halvortine_juce_settings INTERFACE -fsanitize=fuzzer-no-link)
endif ()

# Debian's juce-modules-source compiles against the system's image and zlib libraries instead of
# JUCE's bundled copies, but leaves linking them to the project.
if (HALVORTINE_SYSTEM_JUCE)
    find_package (PkgConfig REQUIRED)
    pkg_check_modules (HALVORTINE_SYSTEM_LIBS REQUIRED IMPORTED_TARGET libpng libjpeg zlib)
endif ()

# libFLAC for the render tool's FLAC input (and its tests); never linked into the plug-in.
find_package (PkgConfig REQUIRED)
pkg_check_modules (HALVORTINE_FLAC REQUIRED IMPORTED_TARGET GLOBAL flac)

function (halvortine_link_system_juce_libraries target)
    if (HALVORTINE_SYSTEM_JUCE)
        target_link_libraries (${target} PRIVATE PkgConfig::HALVORTINE_SYSTEM_LIBS)
    endif ()
endfunction ()

# Our own files are held to warnings-as-errors where we know the compiler (the tests and CI turn
# HALVORTINE_STRICT on); a user's build on a newer compiler than we tested only warns. JUCE's module
# sources are not ours to fix either way.
function (halvortine_strict_warnings)
    if (HALVORTINE_STRICT)
        set_source_files_properties (${ARGN} PROPERTIES COMPILE_OPTIONS "-Werror")
    endif ()
endfunction ()

# A test, benchmark or tool that runs the plug-in's own code: it links the shared-code target and
# sees the JUCE headers exactly as the plug-in formats do.
function (halvortine_use_shared_code target)
    target_link_libraries (${target} PRIVATE Halvortine)
    target_include_directories (${target} PRIVATE $<TARGET_PROPERTY:Halvortine,INCLUDE_DIRECTORIES>)
    halvortine_link_system_juce_libraries (${target})
endfunction ()
