; Karvelo's installer for 64-bit Windows, made with NSIS:
;   makensis -DVERSION=1.3.0.0 -DMAKER=<maker> -DMUTEX=<name> -DSIZE_KB=<size>
;            -DSOURCE=<program folder> -DICON=<.ico> -DFILELIST=<file list>
;            -DOUTFILE=<installer> karvelo.nsi
; It installs the program folder into Program Files, adds a Start-menu entry
; with the program's icon and an uninstaller that removes all of it. /S runs
; it without questions. The program itself needs no installation: it writes no
; settings, so the folder works wherever it is copied.
;
; Neither the installer nor the uninstaller changes anything while Karvelo runs
; or another program holds one of its files: Windows keeps a running program's
; files from being written or removed, and going on would leave old files
; beside new ones, or files without an uninstaller. They say so and let the
; user close it and try again; a silent run ends with status 2 instead.
;
; The script is UTF-8 (makensis is told so: -INPUTCHARSET UTF8); with Unicode
; true the installer's texts are UTF-16, right in every system language.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
; A file that cannot be written ends the installation (silent: status 2)
; rather than being skipped while the installation reports success.
AllowSkipFiles off

!include "MUI2.nsh"
!include "x64.nsh"
!include "LogicLib.nsh"

!define NAME "Karvelo"
!define TITLE "KarveloV1.3"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${NAME}"
; The mutex every running Karvelo holds (src/platform/running_mark_windows.cpp),
; in the Global namespace, so that one started in another session counts too.
!define RUNNING_MUTEX "Global\${MUTEX}"

Name "${TITLE}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${NAME}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${TITLE} ${VERSION}"
VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductName" "${TITLE}"
VIAddVersionKey /LANG=2052 "FileDescription" "${TITLE} 安装程序"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "CompanyName" "${MAKER}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "${MAKER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

Var BlockedFile   ; a program file that cannot be written or removed now, or ""
Var BlockedError  ; the Windows error code for it

; The program folder's files and folders (FILELIST, listed at build time):
; ${ProgramFile} "NAME" for each file, then ${ProgramFolder} "NAME" for each
; folder, deepest first. Each pass over the list gives the two its meaning.

; Probing: the first file of the list in $INSTDIR that cannot be opened for
; writing goes into BlockedFile (Windows refuses a running program's .exe and
; DLLs, and a file another program holds without sharing). Opening it changes
; nothing; a file not there yet is no obstacle, nor is the read-only attribute,
; which File and Delete take off before they write or remove.
!macro ProbeFile name
    System::Call 'kernel32::GetFileAttributesW(w "$INSTDIR\${name}") i.r2'
    IntOp $3 $2 & 1  ; FILE_ATTRIBUTE_READONLY
    ${If} $BlockedFile == ""
    ${AndIf} $3 = 0
        System::Call 'kernel32::CreateFileW(w "$INSTDIR\${name}", i 0x40000000, i 7, p 0, i 3, i 0x80, p 0) p.r0 ?e'
        Pop $1
        ${If} $0 P= -1
            ${If} $1 <> 2      ; ERROR_FILE_NOT_FOUND
            ${AndIf} $1 <> 3   ; ERROR_PATH_NOT_FOUND
                StrCpy $BlockedFile "$INSTDIR\${name}"
                StrCpy $BlockedError $1
            ${EndIf}
        ${Else}
            System::Call 'kernel32::CloseHandle(p r0)'
        ${EndIf}
    ${EndIf}
!macroend
!macro ProbeFolder name
!macroend

; Removing: each file and folder; the first file still there afterwards goes
; into BlockedFile.
!macro RemoveFile name
    Delete "$INSTDIR\${name}"
    ${If} $BlockedFile == ""
    ${AndIf} ${FileExists} "$INSTDIR\${name}"
        StrCpy $BlockedFile "$INSTDIR\${name}"
    ${EndIf}
!macroend
!macro RemoveFolder name
    RMDir "$INSTDIR\${name}"
!macroend

; The same functions for the installer and (un.) the uninstaller; `what` is
; what Cancel leaves undone.
!macro ProgramFunctions un what
; $0 is 1 while a Karvelo runs: its mutex exists. One that another user
; started may be closed to this user (access denied): it runs all the same.
Function ${un}KarveloRunning
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MUTEX}") p.r0 ?e'
    Pop $1
    ${If} $0 P<> 0
        System::Call 'kernel32::CloseHandle(p r0)'
        StrCpy $0 1
    ${ElseIf} $1 = 5  ; ERROR_ACCESS_DENIED
        StrCpy $0 1
    ${Else}
        StrCpy $0 0
    ${EndIf}
FunctionEnd

; Returns once Karvelo is closed and every program file in $INSTDIR may be
; written; until then the user is asked to close what holds them, and Retry
; looks again. Cancel, and any silent run, ends here (status 2), nothing
; changed.
Function ${un}WaitUntilProgramFree
    check:
    Call ${un}KarveloRunning
    ${If} $0 = 1
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
            "${TITLE} 正在运行。$\r$\n$\r$\n请先关闭它（所有 ${TITLE} 窗口），然后点“重试”；点“取消”则${what}。" \
            /SD IDCANCEL IDRETRY check
        Goto stop
    ${EndIf}
    StrCpy $BlockedFile ""
    !define /redef ProgramFile "!insertmacro ProbeFile"
    !define /redef ProgramFolder "!insertmacro ProbeFolder"
    !include "${FILELIST}"
    ${If} $BlockedFile != ""
        ${If} $BlockedError = 32      ; ERROR_SHARING_VIOLATION
        ${OrIf} $BlockedError = 33    ; ERROR_LOCK_VIOLATION
            MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
                "文件“$BlockedFile”正被另一个程序使用（例如正在运行的 karvelo-batch.exe）。$\r$\n$\r$\n请先关闭那个程序，然后点“重试”；点“取消”则${what}。" \
                /SD IDCANCEL IDRETRY check
        ${Else}
            MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
                "无法写入文件“$BlockedFile”（Windows 错误 $BlockedError）。$\r$\n$\r$\n请解决后点“重试”；点“取消”则${what}。" \
                /SD IDCANCEL IDRETRY check
        ${EndIf}
        Goto stop
    ${EndIf}
    Return
    stop:
    SetErrorLevel 2
    Quit
FunctionEnd
!macroend
!insertmacro ProgramFunctions "" "不安装"
!insertmacro ProgramFunctions "un." "不卸载"

Function .onInit
    SetRegView 64
    Call WaitUntilProgramFree
FunctionEnd

Function un.onInit
    SetRegView 64
    Call un.WaitUntilProgramFree
FunctionEnd

Section "Karvelo"
    ; Again, as Karvelo may have been started since the installer was.
    Call WaitUntilProgramFree
    SetOutPath "$INSTDIR"
    File /r "${SOURCE}\*.*"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    SetShellVarContext all
    CreateShortcut "$SMPROGRAMS\${TITLE}.lnk" "$INSTDIR\karvelo.exe" "" "$INSTDIR\karvelo.exe" 0
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${TITLE}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\karvelo.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${MAKER}"
    ; In KiB, as Windows' list of programs reads it: the program folder's size.
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Removes exactly what the installer put there (listed at build time), so a
; folder chosen by mistake, such as Program Files itself, loses nothing else.
; Should a file still stay (taken by a program started after the check), the
; uninstaller, the Start-menu entry and the list entry stay with it, so that
; the uninstallation can be run again.
Section "Uninstall"
    Call un.WaitUntilProgramFree
    StrCpy $BlockedFile ""
    !define /redef ProgramFile "!insertmacro RemoveFile"
    !define /redef ProgramFolder "!insertmacro RemoveFolder"
    !include "${FILELIST}"
    ${If} $BlockedFile != ""
        MessageBox MB_OK|MB_ICONSTOP \
            "文件“$BlockedFile”没能删除，它可能正被另一个程序使用。$\r$\n$\r$\n请关闭那个程序，然后再运行一次卸载程序。" \
            /SD IDOK
        SetErrorLevel 2
        Abort
    ${EndIf}
    SetShellVarContext all
    Delete "$SMPROGRAMS\${TITLE}.lnk"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
