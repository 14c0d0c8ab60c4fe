# The Windows build's tests, cross-built here and run under Wine (the toolchain's emulator): what
# differs on Windows. The plug-in's own code and its golden renders; the VST3 bundle loaded as a
# Windows host loads it, playing the golden renders and showing its editor in a window of the host's,
# and the CLAP plug-in's editor in such a window too; the binaries standing alone; the Standalone app
# on a display; and halvortine-render.exe driven by the Linux build's render tests
# (HALVORTINE_NATIVE_RENDER_TESTS), where the shell's quoting, files and exit codes are the same as
# on Linux.

if (NOT HALVORTINE_WINE)
    message (FATAL_ERROR "The Windows tests run under Wine, which is not installed (Debian's wine and wine64)")
endif ()

# GoogleTest from Debian's source package, compiled with the same toolchain.
set (INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set (BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory (/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
include (GoogleTest)

# The test programs run through tests/WineRun.sh, which tries again when Wine itself fails to start one.
set (windows_test_runner "${CMAKE_CURRENT_SOURCE_DIR}/WineRun.sh;${HALVORTINE_WINE}")

# Paths baked into the tests are Linux paths; Wine's drive Z: is the Linux root.
set (windows_fixtures "Z:${CMAKE_CURRENT_SOURCE_DIR}/fixtures")

set (unit_test_sources TestMain.cpp ParameterTests.cpp EngineTests.cpp EngineOracleTests.cpp GoldenStateTests.cpp
                       GoldenRenderTests.cpp)
add_executable (halvortine_tests ${unit_test_sources})
halvortine_use_shared_code (halvortine_tests)
halvortine_strict_warnings (${unit_test_sources})
target_link_libraries (halvortine_tests PRIVATE gtest)
target_compile_definitions (halvortine_tests PRIVATE HALVORTINE_FIXTURES_DIR="${windows_fixtures}")
set_target_properties (halvortine_tests PROPERTIES CROSSCOMPILING_EMULATOR "${windows_test_runner}")
gtest_discover_tests (halvortine_tests DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 300)

set (vst3_test_sources VST3PlayerTests.cpp WindowsEditorTests.cpp)
add_executable (halvortine_vst3_tests ${vst3_test_sources})
halvortine_strict_warnings (${vst3_test_sources})
add_dependencies (halvortine_vst3_tests Halvortine_VST3)
target_include_directories (halvortine_vst3_tests PRIVATE $<FILTER:$<TARGET_PROPERTY:Halvortine,INCLUDE_DIRECTORIES>,INCLUDE,VST3_SDK$>)
target_link_libraries (halvortine_vst3_tests PRIVATE gtest_main)
target_compile_definitions (halvortine_vst3_tests
    PRIVATE
        HALVORTINE_VST3_BINARY="Z:$<TARGET_FILE:Halvortine_VST3>"
        HALVORTINE_PROJECT_VERSION="${PROJECT_VERSION}"
        HALVORTINE_FIXTURES_DIR="${windows_fixtures}")
set_target_properties (halvortine_vst3_tests PROPERTIES CROSSCOMPILING_EMULATOR "${windows_test_runner}")
gtest_discover_tests (halvortine_vst3_tests DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)

# The CLAP plug-in as a Windows CLAP host loads it: its descriptor, parameters, state and the golden
# renders, through the tests' raw CLAP host, beside a test copy with a stand-in editor.
add_library (halvortine_clap_editor_probe MODULE CLAPEditorProbe.cpp ${clap_plugin_sources_without_editor})
halvortine_strict_warnings (CLAPEditorProbe.cpp)
target_include_directories (halvortine_clap_editor_probe PRIVATE "${PROJECT_SOURCE_DIR}/source" "${PROJECT_SOURCE_DIR}/clap")
target_link_libraries (halvortine_clap_editor_probe PRIVATE halvortine_juce_settings halvortine_clap_headers)
target_compile_definitions (halvortine_clap_editor_probe PRIVATE ${clap_plugin_definitions})
set_target_properties (halvortine_clap_editor_probe PROPERTIES PREFIX "" SUFFIX .clap)
halvortine_export_only (halvortine_clap_editor_probe "${PROJECT_SOURCE_DIR}/cmake/exports/clap.version")

add_executable (halvortine_clap_tests CLAPPluginTests.cpp)
halvortine_strict_warnings (CLAPPluginTests.cpp)
add_dependencies (halvortine_clap_tests Halvortine_CLAP halvortine_clap_editor_probe)
target_include_directories (halvortine_clap_tests PRIVATE "${PROJECT_SOURCE_DIR}/source")
target_link_libraries (halvortine_clap_tests PRIVATE halvortine_clap_headers gtest_main)
target_compile_definitions (halvortine_clap_tests
    PRIVATE
        HALVORTINE_CLAP_BINARY="Z:$<TARGET_FILE:Halvortine_CLAP>"
        HALVORTINE_CLAP_PROBE_BINARY="Z:$<TARGET_FILE:halvortine_clap_editor_probe>"
        HALVORTINE_PROJECT_VERSION="${PROJECT_VERSION}"
        HALVORTINE_FIXTURES_DIR="${windows_fixtures}")
set_target_properties (halvortine_clap_tests PROPERTIES CROSSCOMPILING_EMULATOR "${windows_test_runner}")
gtest_discover_tests (halvortine_clap_tests DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 300)

# The CLAP editor as a Windows CLAP host opens it, in a window of the test's own: alone, as the VST3
# editor's rows run, since the display and the thread's messages are the whole process's.
add_executable (halvortine_clap_editor_tests WindowsCLAPEditorTests.cpp)
halvortine_strict_warnings (WindowsCLAPEditorTests.cpp)
add_dependencies (halvortine_clap_editor_tests Halvortine_CLAP)
target_link_libraries (halvortine_clap_editor_tests PRIVATE halvortine_clap_headers gtest_main)
target_compile_definitions (halvortine_clap_editor_tests PRIVATE HALVORTINE_CLAP_BINARY="Z:$<TARGET_FILE:Halvortine_CLAP>")
set_target_properties (halvortine_clap_editor_tests PROPERTIES CROSSCOMPILING_EMULATOR "${windows_test_runner}")
gtest_discover_tests (halvortine_clap_editor_tests DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)

# Each binary stands alone; the plug-in exports exactly its entry points.
find_program (HALVORTINE_OBJDUMP NAMES ${CMAKE_CXX_COMPILER_TARGET}-objdump x86_64-w64-mingw32-objdump REQUIRED)
add_test (NAME windows_binary_vst3
          COMMAND "${CMAKE_COMMAND}" "-DOBJDUMP=${HALVORTINE_OBJDUMP}" "-DBINARY=$<TARGET_FILE:Halvortine_VST3>"
                  "-DEXPECTED=GetPluginFactory\\;InitDll\\;ExitDll" -P "${CMAKE_CURRENT_SOURCE_DIR}/CheckWindowsBinary.cmake")
add_test (NAME windows_binary_clap
          COMMAND "${CMAKE_COMMAND}" "-DOBJDUMP=${HALVORTINE_OBJDUMP}" "-DBINARY=$<TARGET_FILE:Halvortine_CLAP>"
                  "-DEXPECTED=clap_entry" -P "${CMAKE_CURRENT_SOURCE_DIR}/CheckWindowsBinary.cmake")
foreach (target IN ITEMS Halvortine_Standalone halvortine_render)
    add_test (NAME windows_binary_${target}
              COMMAND "${CMAKE_COMMAND}" "-DOBJDUMP=${HALVORTINE_OBJDUMP}" "-DBINARY=$<TARGET_FILE:${target}>"
                      -P "${CMAKE_CURRENT_SOURCE_DIR}/CheckWindowsBinary.cmake")
endforeach ()

# The Standalone app starts on the display and shows its editor (a screenshot is left beside it).
add_test (NAME windows_standalone_shows_its_editor
          COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/CheckWindowsStandalone.sh" "$<TARGET_FILE:Halvortine_Standalone>"
                  "${CMAKE_BINARY_DIR}/standalone.png")
set_tests_properties (windows_standalone_shows_its_editor PROPERTIES TIMEOUT 180 RUN_SERIAL TRUE)

set (HALVORTINE_NATIVE_RENDER_TESTS "" CACHE FILEPATH "The Linux build's halvortine_render_tests, to drive halvortine-render.exe")

if (HALVORTINE_NATIVE_RENDER_TESTS)
    # Interrupting a run is a console event on Windows, which a Linux shell's signal does not make;
    # a Windows program gets its arguments as UTF-16, never as bytes that are not UTF-8.
    add_test (NAME windows_render_command COMMAND "${HALVORTINE_NATIVE_RENDER_TESTS}" "--gtest_filter=-*Interrupted*:*NotUtf8*")
    set_tests_properties (windows_render_command PROPERTIES
        TIMEOUT 900
        ENVIRONMENT "HALVORTINE_RENDER_COMMAND='${HALVORTINE_WINE}' '$<TARGET_FILE:halvortine_render>'")
endif ()
