; SPDX-License-Identifier: GPL-3.0-or-later
;
; The installer for 64-bit Windows, made on Linux by Debian's NSIS from the
; files the build gathers in one folder (cmake/WindowsInstaller.cmake):
;
;   makensis -DVERSION=1.0.0 "-DPRODUCT=VO-3 EQ" "-DCOMPANY=Dezovod Vovuda" -DSTAGE=<folder> -DOUTFILE=<setup.exe> installer.nsi
;
; STAGE holds "VO-3 EQ.vst3", "VO-3 EQ.clap", "VO-3 EQ.exe", Presets\*.vstpreset, LICENSE.txt,
; README.txt, icon.ico, and presets.nsh, which deletes each factory preset by
; name for the uninstaller.
;
; What goes where: the VST3 bundle into the shared VST3 folder, where every
; host looks; the CLAP file into the maker's folder of the shared CLAP folder
; (hosts search its subfolders); the standalone pedal, the licence, the
; README and the uninstaller into Program Files\VO-3 EQ (the folder can be
; chosen); the factory presets into the VST3 presets folder for every user.
; Each of the four can be left out: on the components page, or silently with
;
;   setup.exe /S /COMPONENTS=vst3,clap,standalone,presets
;
; naming the ones to install. Options are read in any letter case, quoted or
; not, as cmd and PowerShell quote them ("/COMPONENTS=vst3, presets",
; "/D=C:\My Plug-ins\VO-3 EQ"). Over a newer installed version it asks first;
; silently it refuses (status 1638), unless /DOWNGRADE says to go on. A
; 64-bit installer: a 32-bit Windows refuses to start it, with its own
; message, before anything is installed.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
RequestExecutionLevel admin

!include LogicLib.nsh
!include FileFunc.nsh
!include WordFunc.nsh
!include Sections.nsh
!include MUI2.nsh

; PRODUCT and COMPANY come from the build (makensis -D), as VERSION does.
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define VST3_BUNDLE "$COMMONFILES64\VST3\${PRODUCT}.vst3"
!define CLAP_FOLDER "$COMMONFILES64\CLAP\${COMPANY}"
!define CLAP_FILE "${CLAP_FOLDER}\${PRODUCT}.clap"
; $APPDATA is C:\ProgramData once the shell folders are every user's.
!define PRESETS_COMPANY "$APPDATA\VST3 Presets\${COMPANY}"
!define PRESETS "${PRESETS_COMPANY}\${PRODUCT}"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
!define USER_PRESETS_SUBFOLDER "VST3 Presets\${COMPANY}\${PRODUCT}"

Var Options            ; the command line's options, without a shell's quotes
Var Installed          ; what this run installed, in words, for the finish page
Var UserHasPresets     ; the factory presets are in the user's Documents already (copied from the zip)

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${COMPANY}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "CompanyName" "${COMPANY}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${COMPANY}, GNU General Public License version 3 or later"

;==============================================================================
!define MUI_ICON "${STAGE}\icon.ico"
!define MUI_UNICON "${STAGE}\icon.ico"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${__FILEDIR__}\welcome.bmp"   ; scripts/draw-installer-picture.sh
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_SMALLDESC

!define MUI_WELCOMEPAGE_TEXT "Setup will install ${PRODUCT} ${VERSION}: the VST3 and CLAP plug-ins, the standalone pedal and the factory presets.$\r$\n$\r$\nClose your music software first, so that a ${PRODUCT} already installed can be replaced.$\r$\n$\r$\nClick Next to continue."
!insertmacro MUI_PAGE_WELCOME

; The GPL asks nothing of those who only use the program: it is shown, not agreed to.
!define MUI_LICENSEPAGE_TEXT_BOTTOM "${PRODUCT} is free software: you may use it for any purpose, and share and change it under these terms. Click Next to continue."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"

!define MUI_COMPONENTSPAGE_TEXT_TOP "Tick what to install. Next waits until at least one is ticked."
!define MUI_PAGE_CUSTOMFUNCTION_SHOW EnableNextIfAnyIsChosen
!insertmacro MUI_PAGE_COMPONENTS

!define MUI_DIRECTORYPAGE_TEXT_TOP "The standalone pedal, the README and the uninstaller go into this folder. The VST3 plug-in goes into the shared VST3 folder, $COMMONFILES64\VST3, where every host looks for it."
!insertmacro MUI_PAGE_DIRECTORY

!define MUI_FINISHPAGE_NOAUTOCLOSE   ; what was installed stays listed until Next
!insertmacro MUI_PAGE_INSTFILES

!define MUI_PAGE_CUSTOMFUNCTION_PRE NameWhatWasInstalled
!define MUI_FINISHPAGE_TEXT "Installed: $Installed$\r$\n$\r$\nClick Finish to close Setup."
!define MUI_FINISHPAGE_TEXT_LARGE      ; room for four components, each named with where it went
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Show the README"
!insertmacro MUI_PAGE_FINISH

!define MUI_UNCONFIRMPAGE_TEXT_TOP "${PRODUCT} will be removed from this computer: what its installer put there. The presets you saved and the standalone's settings stay. Click Uninstall to start."
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

;==============================================================================
; Installing over an earlier installation (of any version) first runs its own
; uninstaller, so that nothing of it is left that this one does not replace.
Section "-Remove the earlier installation"
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"

    ${If} $0 != ""
    ${AndIf} ${FileExists} "$0\Uninstall.exe"
        DetailPrint "Removing the ${PRODUCT} installed in $0"
        ; _?= runs it where it is and waits for it; it leaves itself behind.
        ExecWait '"$0\Uninstall.exe" /S _?=$0'
        Delete "$0\Uninstall.exe"
        RMDir "$0"
    ${EndIf}

    ; An entry whose uninstaller is gone lists components this installation may not have.
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

Section "VST3 plug-in" SectionVst3
    SetOutPath "${VST3_BUNDLE}"
    File /r "${STAGE}\${PRODUCT}.vst3\*"
    ; So that Explorer shows the bundle with the pedal's icon (its desktop.ini).
    SetFileAttributes "${VST3_BUNDLE}\desktop.ini" HIDDEN|SYSTEM
    SetFileAttributes "${VST3_BUNDLE}" SYSTEM
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "InstalledVst3" 1
SectionEnd

Section "CLAP plug-in" SectionClap
    SetOutPath "${CLAP_FOLDER}"
    File "${STAGE}\${PRODUCT}.clap"
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "InstalledClap" 1
SectionEnd

Section "Standalone pedal" SectionStandalone
    SetOutPath "$INSTDIR"
    File "${STAGE}\${PRODUCT}.exe"
    CreateShortCut "${SHORTCUT}" "$INSTDIR\${PRODUCT}.exe" "" "$INSTDIR\${PRODUCT}.exe" 0
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "InstalledStandalone" 1
SectionEnd

Section "Factory presets" SectionPresets
    SetOutPath "${PRESETS}"
    File "${STAGE}\Presets\*.vstpreset"
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "InstalledPresets" 1

    ${If} $UserHasPresets == 1
        DetailPrint "The factory presets are in your Documents too: a host lists each twice until one copy goes."
    ${EndIf}
SectionEnd

Section "-The uninstaller and its entry in the list of programs"
    SetOutPath "$INSTDIR"
    File "${STAGE}\LICENSE.txt"
    File "${STAGE}\README.txt"
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Uninstall.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

    ; The size of what was installed, in KB, as the list of programs shows it.
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2

    ${If} ${SectionIsSelected} ${SectionVst3}
        ${GetSize} "${VST3_BUNDLE}" "/S=0K" $1 $2 $3
        IntOp $0 $0 + $1
    ${EndIf}

    ${If} ${SectionIsSelected} ${SectionClap}
        ${GetSize} "${CLAP_FOLDER}" "/M=${PRODUCT}.clap /S=0K" $1 $2 $3
        IntOp $0 $0 + $1
    ${EndIf}

    ${If} ${SectionIsSelected} ${SectionPresets}
        ${GetSize} "${PRESETS}" "/S=0K" $1 $2 $3
        IntOp $0 $0 + $1
    ${EndIf}

    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
    !insertmacro MUI_DESCRIPTION_TEXT ${SectionVst3} "The plug-in, for every VST3 host: into $COMMONFILES64\VST3."
    !insertmacro MUI_DESCRIPTION_TEXT ${SectionClap} "The plug-in, for every CLAP host (REAPER, Bitwig Studio): into $COMMONFILES64\CLAP."
    !insertmacro MUI_DESCRIPTION_TEXT ${SectionStandalone} "The pedal as a program of its own, playing through the sound card, with an entry in the Start menu."
    !insertmacro MUI_DESCRIPTION_TEXT ${SectionPresets} "Ten factory presets for the host's preset menu, for every user."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

;==============================================================================
; Installing for every user writes where only administrators may.
!macro RefuseWithoutAdministratorRights
    UserInfo::GetAccountType
    Pop $0

    ${If} $0 != "admin"
        MessageBox MB_ICONSTOP "Installing ${PRODUCT} for every user of this computer needs an administrator's rights. Run it again as an administrator." /SD IDOK
        SetErrorLevel 740   ; ERROR_ELEVATION_REQUIRED
        Quit
    ${EndIf}
!macroend

Function .onInit
    SetShellVarContext all
    !insertmacro RefuseWithoutAdministratorRights
    Call ReadOptions
    Call RefuseToReplaceANewerVersion

    ; /D= quoted, which NSIS itself does not take.
    ClearErrors
    ${GetOptions} $Options "/D=" $R1

    ${IfNot} ${Errors}
    ${AndIf} $R1 != ""
        StrCpy $INSTDIR $R1
    ${EndIf}

    Call LookForPresetsInDocuments
    ClearErrors
    ${GetOptions} $Options "/COMPONENTS=" $R1

    ${IfNot} ${Errors}
        Call ChooseComponents
    ${ElseIfNot} ${Silent}
        Call ChooseWhatIsInstalled
    ${EndIf}
FunctionEnd

; The options, with the quotes taken out that cmd and PowerShell put around
; one ("/COMPONENTS=presets", "/D=C:\My Plug-ins"), so that each reads as it
; would without them.
Function ReadOptions
    ${GetParameters} $R0
    StrCpy $Options ""
    StrCpy $R1 0

    ${Do}
        StrCpy $R2 $R0 1 $R1
        ${IfThen} $R2 == "" ${|} ${ExitDo} ${|}
        IntOp $R1 $R1 + 1
        ${IfThen} $R2 != "$\"" ${|} StrCpy $Options "$Options$R2" ${|}
    ${Loop}
FunctionEnd

; A newer version is not replaced by an older one without asking; silently,
; only when /DOWNGRADE says so (else status 1638, as Windows Installer ends
; when another version of a product is installed).
Function RefuseToReplaceANewerVersion
    ReadRegStr $R1 HKLM "${UNINSTALL_KEY}" "DisplayVersion"
    ${IfThen} $R1 == "" ${|} Return ${|}
    ${VersionCompare} $R1 "${VERSION}" $R2
    ${IfThen} $R2 != 1 ${|} Return ${|}

    ClearErrors
    ${GetOptions} $Options "/DOWNGRADE" $R3
    ${IfNotThen} ${Errors} ${|} Return ${|}

    MessageBox MB_YESNO|MB_ICONEXCLAMATION|MB_DEFBUTTON2 "${PRODUCT} $R1 is installed, which is newer than this ${VERSION}.$\r$\n$\r$\nReplace it with ${VERSION}?" /SD IDNO IDYES replace
    SetErrorLevel 1638
    Quit
    replace:
FunctionEnd

; Presets a user copied into their own Documents from the zip: installed a
; second time, a host would list each twice. Left out unless asked for.
Function LookForPresetsInDocuments
    SetShellVarContext current
    StrCpy $R1 "$DOCUMENTS\${USER_PRESETS_SUBFOLDER}"
    SetShellVarContext all
    StrCpy $UserHasPresets 0

    ${If} ${FileExists} "$R1\Flat.vstpreset"
        StrCpy $UserHasPresets 1
        !insertmacro UnselectSection ${SectionPresets}
        SectionSetText ${SectionPresets} "Factory presets (in your Documents already)"
    ${EndIf}
FunctionEnd

; Over an installation, the components page starts with what it has (a
; silent installation without /COMPONENTS= installs all four, as always).
Function ChooseWhatIsInstalled
    ReadRegStr $R1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${IfThen} $R1 == "" ${|} Return ${|}

    !insertmacro UnselectSection ${SectionVst3}
    !insertmacro UnselectSection ${SectionClap}
    !insertmacro UnselectSection ${SectionStandalone}
    !insertmacro UnselectSection ${SectionPresets}

    ReadRegDWORD $R2 HKLM "${UNINSTALL_KEY}" "InstalledVst3"
    ${IfThen} $R2 = 1 ${|} !insertmacro SelectSection ${SectionVst3} ${|}
    ReadRegDWORD $R2 HKLM "${UNINSTALL_KEY}" "InstalledClap"
    ${IfThen} $R2 = 1 ${|} !insertmacro SelectSection ${SectionClap} ${|}
    ReadRegDWORD $R2 HKLM "${UNINSTALL_KEY}" "InstalledStandalone"
    ${IfThen} $R2 = 1 ${|} !insertmacro SelectSection ${SectionStandalone} ${|}
    ReadRegDWORD $R2 HKLM "${UNINSTALL_KEY}" "InstalledPresets"
    ${IfThen} $R2 = 1 ${|} !insertmacro SelectSection ${SectionPresets} ${|}
FunctionEnd

Function .onSelChange
    Call EnableNextIfAnyIsChosen
FunctionEnd

; With nothing ticked there is nothing to install: Next waits for a tick.
Function EnableNextIfAnyIsChosen
    GetDlgItem $R1 $HWNDPARENT 1

    ${If} ${SectionIsSelected} ${SectionVst3}
    ${OrIf} ${SectionIsSelected} ${SectionClap}
    ${OrIf} ${SectionIsSelected} ${SectionStandalone}
    ${OrIf} ${SectionIsSelected} ${SectionPresets}
        EnableWindow $R1 1
    ${Else}
        EnableWindow $R1 0
    ${EndIf}
FunctionEnd

; The finish page says what was installed, and where each is found.
Function NameWhatWasInstalled
    StrCpy $Installed ""

    ${If} ${SectionIsSelected} ${SectionVst3}
        StrCpy $Installed "$Installed$\r$\n- the VST3 plug-in, in $COMMONFILES64\VST3: let your host rescan its plug-ins to find it"
    ${EndIf}

    ${If} ${SectionIsSelected} ${SectionClap}
        StrCpy $Installed "$Installed$\r$\n- the CLAP plug-in, in $COMMONFILES64\CLAP: let your host rescan its plug-ins to find it"
    ${EndIf}

    ${If} ${SectionIsSelected} ${SectionStandalone}
        StrCpy $Installed "$Installed$\r$\n- the standalone pedal, in the Start menu"
    ${EndIf}

    ${If} ${SectionIsSelected} ${SectionPresets}
        StrCpy $Installed "$Installed$\r$\n- the factory presets, in the host's preset menu for ${PRODUCT}"
    ${EndIf}
FunctionEnd

; Ticks the components $R1 names (a list separated by commas) and no others;
; quits, installing nothing, when it names one that does not exist or none.
Function ChooseComponents
    !insertmacro UnselectSection ${SectionVst3}
    !insertmacro UnselectSection ${SectionClap}
    !insertmacro UnselectSection ${SectionStandalone}
    !insertmacro UnselectSection ${SectionPresets}

    StrCpy $R1 "$R1,"   ; each name ends in a comma
    StrCpy $R2 ""       ; the name read so far
    StrCpy $R3 0        ; where in the list
    StrCpy $R5 0        ; how many were named

    ${Do}
        StrCpy $R4 $R1 1 $R3
        ${IfThen} $R4 == "" ${|} ${ExitDo} ${|}
        IntOp $R3 $R3 + 1

        ; Spaces around the names are the shell's ("vst3, presets").
        ${IfThen} $R4 == " " ${|} ${Continue} ${|}

        ${If} $R4 != ","
            StrCpy $R2 "$R2$R4"
            ${Continue}
        ${EndIf}

        ${If} $R2 == "vst3"
            !insertmacro SelectSection ${SectionVst3}
        ${ElseIf} $R2 == "clap"
            !insertmacro SelectSection ${SectionClap}
        ${ElseIf} $R2 == "standalone"
            !insertmacro SelectSection ${SectionStandalone}
        ${ElseIf} $R2 == "presets"
            !insertmacro SelectSection ${SectionPresets}
        ${ElseIf} $R2 != ""
            MessageBox MB_ICONSTOP 'There is no component "$R2": /COMPONENTS= takes vst3, clap, standalone and presets, separated by commas.' /SD IDOK
            SetErrorLevel 2
            Quit
        ${EndIf}

        ${IfThen} $R2 != "" ${|} IntOp $R5 $R5 + 1 ${|}
        StrCpy $R2 ""
    ${Loop}

    ${If} $R5 == 0
        MessageBox MB_ICONSTOP "/COMPONENTS= names nothing to install: it takes vst3, clap, standalone and presets, separated by commas." /SD IDOK
        SetErrorLevel 2
        Quit
    ${EndIf}
FunctionEnd

;==============================================================================
; Removes what the installer put there, file by file, and the folders it made
; once they are empty: a preset of the user's beside the factory ones stays,
; as do the standalone's settings (in the user's AppData).
Section "Uninstall"
    ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "InstalledVst3"

    ${If} $0 = 1
        RMDir /r "${VST3_BUNDLE}"
    ${EndIf}

    ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "InstalledClap"

    ${If} $0 = 1
        Delete "${CLAP_FILE}"
        RMDir "${CLAP_FOLDER}"
    ${EndIf}

    ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "InstalledStandalone"

    ${If} $0 = 1
        Delete "${SHORTCUT}"
        Delete "$INSTDIR\${PRODUCT}.exe"
    ${EndIf}

    ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "InstalledPresets"

    ${If} $0 = 1
        !include "${STAGE}\presets.nsh"
        RMDir "${PRESETS}"
        RMDir "${PRESETS_COMPANY}"
    ${EndIf}

    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

Function un.onInit
    SetShellVarContext all
    !insertmacro RefuseWithoutAdministratorRights
FunctionEnd
