# System-wide installation (`cmake --install`), which the Debian package (debian/, scripts/package.sh)
# installs from:
#   /usr/lib/vst3/Halvortine.vst3, /usr/lib/lv2/Halvortine.lv2   the plug-in bundles, where Linux hosts look
#   /usr/lib/clap/Halvortine.clap                                 the CLAP plug-in, where CLAP hosts look
#   /usr/bin/halvortine, /usr/bin/halvortine-render              the Standalone app and the renderer
#   /usr/share/applications, /usr/share/icons                    the app's menu entry and icon
#   /usr/share/man/man1                                          the manual pages of both commands

if (NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return ()
endif ()

include (GNUInstallDirs)

get_target_property (halvortine_vst3_bundle Halvortine_VST3 JUCE_PLUGIN_ARTEFACT_FILE)

# Plug-in folders are architecture-neutral by convention (/usr/lib/lv2, not the multiarch path).
install (DIRECTORY "${halvortine_vst3_bundle}" DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS COMPONENT halvortine)
install (DIRECTORY "${HALVORTINE_LV2_BUNDLE_DIR}" DESTINATION lib/lv2 USE_SOURCE_PERMISSIONS COMPONENT halvortine)
install (FILES "$<TARGET_FILE:Halvortine_CLAP>" DESTINATION lib/clap
         PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ COMPONENT halvortine)
install (PROGRAMS "$<TARGET_FILE:Halvortine_Standalone>" DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME halvortine
         COMPONENT halvortine)
install (TARGETS halvortine_render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT halvortine)

# install (TARGETS) strips only what it installs itself; the bundles and the renamed app are stripped here.
install (CODE "
    if (CMAKE_INSTALL_DO_STRIP)
        foreach (binary IN ITEMS bin/halvortine lib/vst3/Halvortine.vst3/Contents/${CMAKE_SYSTEM_PROCESSOR}-linux/Halvortine.so
                                 lib/lv2/Halvortine.lv2/libHalvortine.so lib/lv2/Halvortine.lv2/libHalvortineUI.so
                                 lib/clap/Halvortine.clap)
            execute_process (COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${binary}\"
                             COMMAND_ERROR_IS_FATAL ANY)
        endforeach ()
    endif ()" COMPONENT halvortine)

install (FILES packaging/halvortine.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT halvortine)
install (FILES packaging/halvortine.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
         COMPONENT halvortine)
# The manual pages of both commands: `man halvortine-render`, `man halvortine`. The Debian package
# compresses them (dh_compress), with the copyright and changelog it takes from debian/.
install (FILES packaging/halvortine.1 packaging/halvortine-render.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
         COMPONENT halvortine)
