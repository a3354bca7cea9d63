; The Windows installer: the programs' folder into Program Files, a Start
; menu entry, the picture types in Explorer's "Open with", and an
; uninstaller that removes exactly what was installed. /S installs (and
; uninstalls) silently. There is only ever one installed copy: installing
; again goes into the same folder by default, and an earlier install (of
; any version, in any folder) is removed by its own uninstaller first. Made by scripts/windows/pack.sh, which defines
; VERSION, SOURCE (the folder to install), FILES (the File commands for it),
; REMOVE (the matching Delete and RMDir commands) and OUTFILE.
; A 64-bit installer for the 64-bit programs: it runs only where they do,
; and sees Program Files and the registry as they do.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "MUI2.nsh"

!define PRODUCT "Image2Varnok"
!define PROGRAM "Image2Varnok.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define APPLICATION_KEY "Software\Classes\Applications\${PROGRAM}"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
; Where an earlier install went, the next one goes unless told otherwise.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1049 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1049 "FileDescription" "${PRODUCT} ${VERSION}"
VIAddVersionKey /LANG=1049 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "CompanyName" "Image2Varnok developers"
VIAddVersionKey /LANG=1049 "LegalCopyright" "Image2Varnok developers"

!define MUI_ICON "${SOURCE_ICON}"
!define MUI_UNICON "${SOURCE_ICON}"
; The installer runs with administrator rights, and so would a program it
; started: Windows would keep files dropped from Explorer away from it, and
; what it saved would belong to the administrators. Explorer, which runs as
; the user, starts it instead.
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION StartAsUser
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

Function StartAsUser
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\${PROGRAM}"'
FunctionEnd

; An earlier install, wherever it is, goes first, by its own uninstaller:
; it knows the files its version installed. Run in place (_?=) it waits
; for its end, and cannot remove itself, which is done here after it.
Function RemoveEarlierInstall
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  StrCmp $0 "" done
  IfFileExists "$0\uninstall.exe" 0 forget
  ExecWait '"$0\uninstall.exe" /S _?=$0'
  Delete "$0\uninstall.exe"
  RMDir "$0"
forget:
  ; An entry whose uninstaller is gone names nothing to keep.
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
done:
FunctionEnd

; The picture types the program opens, for Explorer's "Open with".
!macro ForEachPictureType MACRO
  !insertmacro ${MACRO} ".bmp"
  !insertmacro ${MACRO} ".png"
  !insertmacro ${MACRO} ".ico"
  !insertmacro ${MACRO} ".jpg"
  !insertmacro ${MACRO} ".jpeg"
  !insertmacro ${MACRO} ".jpe"
  !insertmacro ${MACRO} ".gif"
  !insertmacro ${MACRO} ".webp"
  !insertmacro ${MACRO} ".emf"
  !insertmacro ${MACRO} ".wmf"
!macroend
!macro OfferForType EXTENSION
  WriteRegStr HKLM "${APPLICATION_KEY}\SupportedTypes" "${EXTENSION}" ""
  WriteRegStr HKLM "Software\Classes\${EXTENSION}\OpenWithList\${PROGRAM}" "" ""
!macroend
!macro WithdrawForType EXTENSION
  DeleteRegKey HKLM "Software\Classes\${EXTENSION}\OpenWithList\${PROGRAM}"
  DeleteRegKey /ifempty HKLM "Software\Classes\${EXTENSION}\OpenWithList"
  DeleteRegKey /ifempty HKLM "Software\Classes\${EXTENSION}"
!macroend

Section "Install"
  SetShellVarContext all
  Call RemoveEarlierInstall
  !include "${FILES}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${PROGRAM}"

  WriteRegStr HKLM "${APPLICATION_KEY}" "FriendlyAppName" "${PRODUCT}"
  WriteRegStr HKLM "${APPLICATION_KEY}\shell\open\command" "" '"$INSTDIR\${PROGRAM}" "%1"'
  !insertmacro ForEachPictureType OfferForType

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Image2Varnok developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  !insertmacro ForEachPictureType WithdrawForType
  DeleteRegKey HKLM "${APPLICATION_KEY}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  !include "${REMOVE}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
