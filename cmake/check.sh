#!/bin/sh
# One check of what the build made, run by CTest: check.sh WHAT FILE [TOOL].
# Exits 77, which CTest reports as skipped, where a tool it needs is missing.
what=$1 file=$2 tool=${3:-}
need() { command -v "$1" >/dev/null 2>&1 || { echo "$1 is not installed"; exit 77; }; }
case $what in
manual)
  # Any warning of either linter fails the check.
  need groff
  need mandoc
  lint=$(groff -man -ww -z "$file" 2>&1; mandoc -Tlint -W warning "$file" 2>&1)
  [ -z "$lint" ] || { echo "$lint"; exit 1; }
  echo "$file: no warnings" ;;
hardening)
  need hardening-check
  hardening-check --nocfprotection "$file" 2>/dev/null ;;
c-library-only)
  need "$tool"
  needed=$("$tool" -p "$file" | awk '$1 == "NEEDED" { print $2 }') || exit 1
  others=$(echo "$needed" | grep -v -e '^libc\.so\.' -e '^ld-linux')
  [ -z "$others" ] || { echo "$file needs $others"; exit 1; }
  echo "$file needs only:" $needed ;;
windows-characteristics)
  need "$tool"
  characteristics=$("$tool" -p "$file") || exit 1
  for flag in DYNAMIC_BASE NX_COMPAT HIGH_ENTROPY_VA; do
    echo "$characteristics" | grep -qw "$flag" || { echo "$file lacks $flag"; exit 1; }
  done
  echo "$file: DYNAMIC_BASE, NX_COMPAT, HIGH_ENTROPY_VA" ;;
stack-protector)
  need "$tool"
  # The symbols are read whole first, so that grep stopping early cannot
  # end nm with a broken pipe.
  symbols=$("$tool" "$file") || exit 1
  echo "$symbols" | grep -qw __stack_chk_fail || { echo "$file has no stack protector"; exit 1; }
  echo "$file: stack protector" ;;
*)
  echo "unknown check: $what"; exit 2 ;;
esac
