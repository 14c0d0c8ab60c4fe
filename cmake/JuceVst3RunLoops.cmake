# JUCE 7's VST3 client on Linux serves every open editor's window events and messages through one
# handler, registered with the host's run loop. It keeps the run loops of the open editors in a
# std::multiset and, when an editor goes, erases that editor's loop by value: every entry equal to
# it goes with it. Hosts that hand every plug-in window the same run loop (Ardour does) are then left
# with none registered, and the editors still open never get a click, a key or a repaint again.
# JUCE 8 erases the one entry that editor added. For JUCE 7 the VST3 target compiles Debian's
# wrapper with that line as JUCE 8 has it; everything else in the file is JUCE's own, unchanged.
#
# halvortine_vst3_keep_run_loops (TARGET): for the VST3 format target, with JUCE older than 8.
function (halvortine_vst3_keep_run_loops target)
    if (NOT HALVORTINE_JUCE_VERSION VERSION_LESS 8)
        return ()
    endif ()

    get_target_property (client_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
    list (FILTER client_sources INCLUDE REGEX "/juce_audio_plugin_client_VST3\\.cpp$")

    if (NOT client_sources)
        message (WARNING "Halvortine: JUCE ${HALVORTINE_JUCE_VERSION}'s VST3 client source was not found; "
                         "its editors may stop when another instance's editor closes")
        return ()
    endif ()

    list (GET client_sources 0 client_source)
    get_filename_component (client_folder "${client_source}" DIRECTORY)
    set (wrapper "${client_folder}/VST3/juce_VST3_Wrapper.cpp")
    file (READ "${wrapper}" text)

    set (erase_all "refreshAttachedEventLoop ([this, runLoop] { hostRunLoops.erase (runLoop); });")
    set (erase_one "refreshAttachedEventLoop ([this, runLoop] { if (const auto entry = hostRunLoops.find (runLoop); entry != hostRunLoops.end()) hostRunLoops.erase (entry); });")
    string (FIND "${text}" "${erase_all}" found)

    if (found EQUAL -1)
        message (STATUS "Halvortine: JUCE ${HALVORTINE_JUCE_VERSION}'s VST3 client already keeps other editors' run loops")
        return ()
    endif ()

    string (REPLACE "${erase_all}" "${erase_one}" text "${text}")
    # The copy lives in the build folder: its includes of the client's own helpers name their folder.
    string (REPLACE "#include \"../utility/" "#include \"${client_folder}/utility/" text "${text}")

    set (patched "${CMAKE_BINARY_DIR}/juce-vst3-client/juce_audio_plugin_client_VST3.cpp")
    # Written only when it changed, so a new configure does not rebuild it.
    set (previous "")
    if (EXISTS "${patched}")
        file (READ "${patched}" previous)
    endif ()
    if (NOT previous STREQUAL text)
        file (WRITE "${patched}" "${text}")
    endif ()
    set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${wrapper}")

    # The target compiles the copy in place of JUCE's file.
    set_source_files_properties ("${client_source}" PROPERTIES HEADER_FILE_ONLY ON)
    target_sources (${target} PRIVATE "${patched}")
    get_source_file_property (client_options "${client_source}" COMPILE_OPTIONS)
    if (client_options)
        set_source_files_properties ("${patched}" PROPERTIES COMPILE_OPTIONS "${client_options}")
    endif ()
    message (STATUS "Halvortine: JUCE ${HALVORTINE_JUCE_VERSION}'s VST3 client keeps other editors' run loops when one closes")
endfunction ()
