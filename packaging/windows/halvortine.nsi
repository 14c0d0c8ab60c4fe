; The Windows installer: the VST3 bundle into the common VST3 folder and the CLAP plug-in into the
; common CLAP folder, where every Windows host looks;
; the Standalone app and halvortine-render under Program Files with the licence and the read-me, and
; a Start-menu entry; an uninstaller registered in Apps & Features that removes all of it. Built by
; scripts/windows.sh with Debian's NSIS:
;   makensis -DVERSION=1.0.0 -DFILES=... -DOUTFILE=... halvortine.nsi
; FILES is the folder the zip is made from: Halvortine.vst3, Halvortine.clap, Halvortine.exe, halvortine-render.exe,
; LICENSE.txt and README.txt.

; A 64-bit installer for a 64-bit plug-in: it sees the 64-bit Program Files and registry as they are.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "MUI2.nsh"
!include "FileFunc.nsh"

!define PRODUCT "Halvortine"
!define COMPANY "Kelvix"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${COMPANY}\${PRODUCT}"
BrandingText "${COMPANY} ${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${COMPANY}"
VIAddVersionKey "FileDescription" "${PRODUCT} stereo delay installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "GPL-3.0-or-later"

!define VST3_FOLDER "$COMMONFILES64\VST3"
!define CLAP_FOLDER "$COMMONFILES64\CLAP"

!insertmacro MUI_PAGE_WELCOME
; The GPL asks no acceptance to run the program: the page informs, and Next goes on.
!define MUI_LICENSEPAGE_TEXT_TOP "Halvortine is free software, under the GNU General Public License."
!define MUI_LICENSEPAGE_TEXT_BOTTOM "You need not accept this licence to use Halvortine: it sets out what you may do when you share or change it. A copy is installed as LICENSE.txt."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${FILES}/LICENSE.txt"
; The plug-in's place is fixed: hosts look for it there. Only the app's folder is the user's choice.
!define MUI_DIRECTORYPAGE_TEXT_TOP "The VST3 plug-in goes into ${VST3_FOLDER}\${PRODUCT}.vst3 and the CLAP plug-in into ${CLAP_FOLDER}\${PRODUCT}.clap, where Windows hosts look for them. Choose the folder for the Standalone app, halvortine-render and the read-me."
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "The VST3 plug-in is in ${VST3_FOLDER}\${PRODUCT}.vst3 and the CLAP plug-in in ${CLAP_FOLDER}\${PRODUCT}.clap: rescan plug-ins in your host to find them. The Standalone app is in the Start menu."
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
    ; The 64-bit registry and folders, as the 64-bit hosts that load the plug-in see them.
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Section "${PRODUCT}"
    ; A bundle left by an earlier version goes first, so no file of it stays beside the new one.
    RMDir /r "${VST3_FOLDER}\${PRODUCT}.vst3"
    SetOutPath "${VST3_FOLDER}"
    File /r "${FILES}/${PRODUCT}.vst3"
    SetOutPath "${CLAP_FOLDER}"
    File "${FILES}/${PRODUCT}.clap"

    SetOutPath "$INSTDIR"
    File "${FILES}/${PRODUCT}.exe"
    File "${FILES}/halvortine-render.exe"
    File "${FILES}/LICENSE.txt"
    File "${FILES}/README.txt"
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${PRODUCT}.exe"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PRODUCT}.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

    ; The size Apps & Features shows, in KiB: the program's folder and the plug-in's bundle.
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    ${GetSize} "${VST3_FOLDER}\${PRODUCT}.vst3" "/S=0K" $3 $1 $2
    IntOp $0 $0 + $3
    ${GetSize} "${CLAP_FOLDER}" "/M=${PRODUCT}.clap /S=0K" $3 $1 $2
    IntOp $0 $0 + $3
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
    RMDir /r "${VST3_FOLDER}\${PRODUCT}.vst3"
    Delete "${CLAP_FOLDER}\${PRODUCT}.clap"
    ; Only if empty: other makers' plug-ins share it.
    RMDir "${CLAP_FOLDER}"
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    Delete "$INSTDIR\${PRODUCT}.exe"
    Delete "$INSTDIR\halvortine-render.exe"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\Uninstall.exe"
    ; Only if empty: never a folder the user put files of their own into.
    RMDir "$INSTDIR"
    RMDir "$PROGRAMFILES64\${COMPANY}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
