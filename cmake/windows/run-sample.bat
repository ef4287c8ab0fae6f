@echo off
rem Makes the sample model and converts it: writes sample.mds into the
rem folder "sample" beside this file, copies the MODE 3 example
rem configuration there and runs rigsplit.exe on it (the MDM, the MDX and
rem the report of the MDM).
setlocal
cd /d "%~dp0"
if not exist sample mkdir sample
copy /y examples\mode3\rigsplit.cfg sample\rigsplit.cfg >nul
cd sample
..\rigsplit-sample.exe sample.mds
if errorlevel 1 goto failed
..\rigsplit.exe
rem rigsplit.exe exits with 1 after a complete run and 0 after a failed one.
if not errorlevel 1 goto failed
echo.
echo The sample and what rigsplit made of it are in %CD%
set status=0
goto end
:failed
echo.
echo The sample run failed: see the messages above.
set status=1
:end
rem Opened by a double-click, the window stays until a key is pressed.
echo %cmdcmdline% | find /i "%~nx0" >nul && pause
exit /b %status%
