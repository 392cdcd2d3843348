@echo off
rem Drop a target file on this helper, which lies beside Tarnwick.exe and Tarnwick.exe.txt.
rem Explorer starts a program that a file was dropped on in some other folder, where the relative
rem names in the list would not be found, and closes its window the moment it ends. So this
rem changes to its own folder, runs Tarnwick.exe on the dropped file, and waits for a key. A name
rem typed in a console may be relative to the console's folder: it is made whole before the change.
rem Opened without a file, it shows Tarnwick's help screen, which waits for Enter by itself.
setlocal
if "%~1"=="" (
  "%~dp0Tarnwick.exe"
  goto :eof
)
set "target=%~f1"
cd /d "%~dp0"
"%~dp0Tarnwick.exe" "%target%"
pause
