#!/usr/bin/env bash
# Builds the Windows ZIP from the Windows build folder and checks what it holds: ovov.exe and the
# dialog vedarer-ovov.exe beside it, which need no DLL but Windows' own, and the README's Windows
# section and the manual as Windows text.
set -euo pipefail
build=$1
objdump=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$build"
cpack -G ZIP -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
zip=$(ls "$work"/*.zip)
mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$zip")
top=$(ls "$work/unpacked")
missing=0
for file in ovov.exe vedarer-ovov.exe README.txt ovov.txt; do
  [ -f "$work/unpacked/$top/$file" ] || { echo "missing from the package: $file"; missing=1; }
done
[ "$missing" = 0 ] || exit 1
# Only the system's own libraries: no C++ run-time, no thread library beside the program.
for program in ovov.exe vedarer-ovov.exe; do
  imports=$("$objdump" -p "$work/unpacked/$top/$program" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
  for dll in $imports; do
    case "$dll" in
      kernel32.dll|user32.dll|advapi32.dll|setupapi.dll|cfgmgr32.dll|msvcrt.dll) ;;
      # the dialog's: drawing, the common controls and choosers, drops, the pictures' decoder
      gdi32.dll|msimg32.dll|comctl32.dll|comdlg32.dll|shell32.dll|shlwapi.dll|ole32.dll|windowscodecs.dll)
        [ "$program" = vedarer-ovov.exe ] || { echo "$program needs $dll"; missing=1; } ;;
      *) echo "$program needs $dll"; missing=1 ;;
    esac
  done
done
# The dialog is a windowed program that carries its manifest (common controls 6, DPI awareness).
headers=$("$objdump" -p "$work/unpacked/$top/vedarer-ovov.exe")
grep -q 'Subsystem.*(Windows GUI)' <<<"$headers" || { echo "vedarer-ovov.exe is no windowed program"; missing=1; }
grep -q 'Microsoft.Windows.Common-Controls' "$work/unpacked/$top/vedarer-ovov.exe" ||
  { echo "vedarer-ovov.exe carries no manifest for the common controls"; missing=1; }
for file in README.txt ovov.txt; do
  text="$work/unpacked/$top/$file"
  # Every line ends with CR LF.
  if [ "$(grep -c $'\r$' "$text")" != "$(wc -l <"$text")" ]; then
    echo "$file has lines without CR LF"
    missing=1
  fi
done
grep -q 'Run as administrator' "$work/unpacked/$top/README.txt" || { echo "README.txt is not the Windows section"; missing=1; }
grep -q 'SYNOPSIS' "$work/unpacked/$top/ovov.txt" || { echo "ovov.txt is not the manual"; missing=1; }
exit $missing
