; The installer of Quindrel for Windows: the program with its Qt beside it in Program Files, a Start
; menu entry, an uninstaller, and "Open with Quindrel" for the extensions of the save states and
; battery saves. A default program that the player chose for an extension stays the default.
;   makensis -DVERSION=1.0 -DSTAGE=folder -DFILES=files.nsh -DEXTENSIONS=extensions.nsh -DOUTFILE=setup.exe
;            -DICON=quindrel.ico quindrel.nsi
; STAGE holds what is installed; FILES lists it as Delete and RMDir lines for the uninstaller, so
; that it removes what it installed and nothing else from a folder the player chose.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!define PRODUCT "Quindrel"
!define PROGID "Quindrel.SaveState"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quindrel"
!define APP_KEY "Software\Classes\Applications\quindrel.exe"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey "CompanyName" "Quindrel developers"
VIAddVersionKey "LegalCopyright" "Quindrel developers"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; ForEachExtension MACRO: every extension of the files Quindrel reads, given to MACRO one by one,
; made from the format table by the build (extensions.exe).
!include "${EXTENSIONS}"

; "Open with" only: a value under the extension's OpenWithProgids, never its default.
!macro OfferOpenWith EXT
    WriteRegStr HKLM "Software\Classes\${EXT}\OpenWithProgids" "${PROGID}" ""
    WriteRegStr HKLM "${APP_KEY}\SupportedTypes" "${EXT}" ""
!macroend
; Takes back only that value; a key is removed only when nothing else is left in it.
!macro WithdrawOpenWith EXT
    DeleteRegValue HKLM "Software\Classes\${EXT}\OpenWithProgids" "${PROGID}"
    DeleteRegKey /ifempty HKLM "Software\Classes\${EXT}\OpenWithProgids"
    DeleteRegKey /ifempty HKLM "Software\Classes\${EXT}"
!macroend

Section "Quindrel"
    SetShellVarContext all
    SetOutPath "$INSTDIR"
    File /r "${STAGE}\*.*"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\quindrel.exe" "" "$INSTDIR\quindrel.exe" 0

    WriteRegStr HKLM "Software\Classes\${PROGID}" "" "Zelda 2 save"
    WriteRegStr HKLM "Software\Classes\${PROGID}\DefaultIcon" "" '"$INSTDIR\quindrel.exe",0'
    WriteRegStr HKLM "Software\Classes\${PROGID}\shell\open" "FriendlyAppName" "${PRODUCT}"
    WriteRegStr HKLM "Software\Classes\${PROGID}\shell\open\command" "" '"$INSTDIR\quindrel.exe" "%1"'
    WriteRegStr HKLM "${APP_KEY}" "FriendlyAppName" "${PRODUCT}"
    WriteRegStr HKLM "${APP_KEY}\DefaultIcon" "" '"$INSTDIR\quindrel.exe",0'
    WriteRegStr HKLM "${APP_KEY}\shell\open\command" "" '"$INSTDIR\quindrel.exe" "%1"'
    !insertmacro ForEachExtension OfferOpenWith

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Quindrel developers"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\quindrel.exe",0'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

    ; Explorer rereads the associations.
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

; A running Quindrel holds quindrel.exe and its DLLs, which then cannot be removed: it is asked to
; close (its windows get WM_CLOSE, as from their close buttons), and the player is asked to close
; it when it does not; a silent uninstall ends it. Nothing is removed while it runs.
!macro CloseQuindrel UN
Function ${UN}CloseQuindrel
    StrCpy $R1 0
    retry:
        ClearErrors
        ; A running program cannot be deleted; deleting it is what the uninstaller does next anyway.
        Delete "$INSTDIR\quindrel.exe"
        IfErrors 0 closed
        IntOp $R1 $R1 + 1
        IntCmp $R1 1 0 0 askOrEnd
        nsExec::Exec '"$SYSDIR\taskkill.exe" /IM quindrel.exe'
        Pop $R0
        Sleep 2000
        Goto retry
    askOrEnd:
        IfSilent 0 ask
        IntCmp $R1 3 0 0 refuse
        nsExec::Exec '"$SYSDIR\taskkill.exe" /F /IM quindrel.exe'
        Pop $R0
        Sleep 2000
        Goto retry
    ask:
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
            "Quindrel is running. Close it (File > Exit), then choose Retry." /SD IDCANCEL IDRETRY retry
    refuse:
        SetErrorLevel 2
        Abort "Quindrel is still running, so it was not removed."
    closed:
FunctionEnd
!macroend
!insertmacro CloseQuindrel "un."

Section "Uninstall"
    SetShellVarContext all
    Call un.CloseQuindrel
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    !insertmacro ForEachExtension WithdrawOpenWith
    DeleteRegKey HKLM "Software\Classes\${PROGID}"
    DeleteRegKey HKLM "${APP_KEY}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"

    !include "${FILES}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd
