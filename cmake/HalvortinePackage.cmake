# System-wide installation and the Debian package (cpack -G DEB in the build folder; scripts/package.sh).
#   /usr/lib/vst3/Halvortine.vst3, /usr/lib/lv2/Halvortine.lv2   the plug-in bundles, where Linux hosts look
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
install (PROGRAMS "$<TARGET_FILE:Halvortine_Standalone>" DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME halvortine
         COMPONENT halvortine)
install (TARGETS halvortine_render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT halvortine)

# install (TARGETS) strips only what it installs itself; the bundles and the renamed app are stripped here.
install (CODE "
    if (CMAKE_INSTALL_DO_STRIP)
        foreach (binary IN ITEMS bin/halvortine lib/vst3/Halvortine.vst3/Contents/${CMAKE_SYSTEM_PROCESSOR}-linux/Halvortine.so
                                 lib/lv2/Halvortine.lv2/libHalvortine.so)
            execute_process (COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${binary}\"
                             COMMAND_ERROR_IS_FATAL ANY)
        endforeach ()
    endif ()" COMPONENT halvortine)

install (FILES packaging/halvortine.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT halvortine)
install (FILES packaging/halvortine.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
         COMPONENT halvortine)
install (FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/halvortine COMPONENT halvortine)

# Debian wants the changelog compressed, reproducibly (no name or time stamp in the gzip header).
set (halvortine_changelog_gz "${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz")
add_custom_command (OUTPUT "${halvortine_changelog_gz}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/packaging"
    COMMAND gzip -9nc "${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog" > "${halvortine_changelog_gz}"
    DEPENDS packaging/changelog
    VERBATIM)
add_custom_target (halvortine_changelog ALL DEPENDS "${halvortine_changelog_gz}")
install (FILES "${halvortine_changelog_gz}" DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/halvortine COMPONENT halvortine)

# The manual pages, compressed the same way: `man halvortine-render`, `man halvortine`.
set (halvortine_man_pages "")
foreach (page IN ITEMS halvortine.1 halvortine-render.1)
    set (page_gz "${CMAKE_CURRENT_BINARY_DIR}/packaging/${page}.gz")
    add_custom_command (OUTPUT "${page_gz}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/packaging"
        COMMAND gzip -9nc "${CMAKE_CURRENT_SOURCE_DIR}/packaging/${page}" > "${page_gz}"
        DEPENDS "packaging/${page}"
        VERBATIM)
    list (APPEND halvortine_man_pages "${page_gz}")
endforeach ()
add_custom_target (halvortine_man_pages ALL DEPENDS ${halvortine_man_pages})
install (FILES ${halvortine_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT halvortine)

set (CPACK_GENERATOR DEB)
set (CPACK_PACKAGE_NAME halvortine)
set (CPACK_PACKAGE_VENDOR "Kelvix")
set (CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set (CPACK_PACKAGE_CONTACT "Kelvix <support@kelvix.audio>")
set (CPACK_PACKAGE_DESCRIPTION_SUMMARY "stereo delay plug-in (VST3, LV2, standalone)")
set (CPACK_PACKAGE_DESCRIPTION [[
Halvortine is a stereo delay with a Butterworth low-pass tone filter in the
feedback loop, so every repeat is darker than the one before. The echo time
is set in milliseconds or locked to the host tempo as a note value.
.
This package holds the VST3 and LV2 plug-ins, the standalone application and
halvortine-render, which runs audio files through the delay from the command
line.]])
set (CPACK_PACKAGE_FILE_NAME "halvortine")
set (CPACK_STRIP_FILES ON)
set (CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set (CPACK_DEBIAN_PACKAGE_SECTION sound)
set (CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set (CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://kelvix.audio")
set (CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# JUCE opens the X11 libraries at run time, out of dpkg-shlibdeps' sight; without a font it draws no text.
set (CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2, libxrender1")
set (CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core | fonts-freefont-ttf")
set (CPACK_DEBIAN_PACKAGE_SUGGESTS "jackd2")
set (CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set (CPACK_PACKAGING_INSTALL_PREFIX /usr)
set (CPACK_PACKAGE_INSTALL_DIRECTORY halvortine)
# One package of our own files only: a JUCE source tree added to the build brings install rules of its own.
set (CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};halvortine;/")
set (CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/package")
include (CPack)
