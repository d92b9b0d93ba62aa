; The Windows installer of the VELT-1 programs, made by
; scripts/windows-package.sh:
;   makensis -DVERSION=0.1 -DVERSION4=0.1.0.0 -DSTAGE=FOLDER -DICON=velt.ico -DOUTFILE=setup.exe
;     [-DSIGN_COMMAND=COMMAND] installer.nsi
; STAGE holds the three programs, README-windows.txt, LICENSE.txt and
; CHANGELOG.txt. The licence is shown to agree to first. An administrator
; installs for every user into Program Files; any other user installs for
; himself into %LOCALAPPDATA%\Programs, without administrator rights. /S
; installs silently, /D=FOLDER (last on the command line) picks the folder.
; The Start-menu folder "VELT-1 Flash" holds the window's shortcut and the
; README's. The uninstaller (uninst.exe, /S silent) is registered in "Apps &
; features".
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel highest

!include LogicLib.nsh

!define PRODUCT "VELT-1 Flash"
!define PUBLISHER "VELT-1"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\velt1flash"
!ifdef SIGN_COMMAND
  ; The uninstaller is signed as it is written into the installer.
  !uninstfinalize '${SIGN_COMMAND} "%1"' = 0
!endif

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show
VIProductVersion "${VERSION4}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (c) 2026 the VELT-1 flash updater developers (MIT License)"

LicenseData "${STAGE}\LICENSE.txt"
Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; For every user when run by an administrator, else for this user only.
!macro PickInstallMode un
Function ${un}PickInstallMode
  SetRegView 64
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 == "Admin"
    SetShellVarContext all
    StrCpy $1 "$PROGRAMFILES64\${PRODUCT}"
  ${Else}
    SetShellVarContext current
    StrCpy $1 "$LOCALAPPDATA\Programs\${PRODUCT}"
  ${EndIf}
FunctionEnd
!macroend
!insertmacro PickInstallMode ""
!insertmacro PickInstallMode "un."

Function .onInit
  Call PickInstallMode
  ${If} $INSTDIR == ""  ; no /D=
    StrCpy $INSTDIR $1
  ${EndIf}
FunctionEnd

Section "Install"
  SetOutPath "$INSTDIR"
  File "${STAGE}\FlashVelt1PE.exe"
  File "${STAGE}\velt-flash.exe"
  File "${STAGE}\velt-image.exe"
  File "${STAGE}\README-windows.txt"
  File "${STAGE}\LICENSE.txt"
  File "${STAGE}\CHANGELOG.txt"
  WriteUninstaller "$INSTDIR\uninst.exe"
  Delete "$SMPROGRAMS\FlashVelt1PE.lnk"  ; where an earlier version put it
  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\FlashVelt1PE.lnk" "$INSTDIR\FlashVelt1PE.exe" "" "$INSTDIR\FlashVelt1PE.exe" 0
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\README-windows.lnk" "$INSTDIR\README-windows.txt"

  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} ${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\FlashVelt1PE.exe,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninst.exe"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninst.exe" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
  Call un.PickInstallMode
  ; An administrator removes a per-user installation of his own as well.
  ReadRegStr $2 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $2 != $INSTDIR
    SetShellVarContext current
  ${EndIf}
FunctionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\${PRODUCT}\FlashVelt1PE.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\README-windows.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"
  Delete "$SMPROGRAMS\FlashVelt1PE.lnk"
  Delete "$INSTDIR\FlashVelt1PE.exe"
  Delete "$INSTDIR\velt-flash.exe"
  Delete "$INSTDIR\velt-image.exe"
  Delete "$INSTDIR\README-windows.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\CHANGELOG.txt"
  Delete "$INSTDIR\uninst.exe"
  RMDir "$INSTDIR"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
