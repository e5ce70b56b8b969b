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
install)
  # An install that cannot complete installs nothing: a file where share/
  # should be, and (as a user whom permissions bind) a share/ that cannot be
  # written. FILE is the build folder, TOOL cmake.
  scratch=$(mktemp -d) || exit 1
  trap 'chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT
  failed_install() {
    if "$@" >"$scratch/out" 2>&1; then echo "the install did not fail:"; cat "$scratch/out"; exit 1; fi
    tr -s ' \n' '  ' <"$scratch/out" | grep -q 'nothing was installed' || { echo "the install did not say why:"; cat "$scratch/out"; exit 1; }
  }
  mkdir "$scratch/file" && touch "$scratch/file/share"
  failed_install "$tool" --install "$file" --prefix "$scratch/file"
  left=$(cd "$scratch/file" && find . -mindepth 1)
  [ "$left" = ./share ] || { echo "left after a failed install:" $left; exit 1; }
  echo "a file where share/ should be: nothing installed"
  mkdir -p "$scratch/read-only/share" && chmod 555 "$scratch/read-only/share"
  if [ "$(id -u)" -ne 0 ]; then
    failed_install "$tool" --install "$file" --prefix "$scratch/read-only"
  elif id nobody >/dev/null 2>&1 && command -v setpriv >/dev/null && setpriv --reuid=nobody --regid="$(id -g nobody)" \
         --clear-groups test -r "$file/cmake_install.cmake" 2>/dev/null; then
    chmod 777 "$scratch/read-only"
    failed_install setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups \
      "$tool" --install "$file" --prefix "$scratch/read-only"
  else
    echo "a read-only share/: not checked, as root without a user who can read $file"; exit 0
  fi
  left=$(cd "$scratch/read-only" && find . -mindepth 1)
  [ "$left" = ./share ] || { echo "left after a failed install:" $left; exit 1; }
  echo "a share/ that cannot be written: nothing installed" ;;
*)
  echo "unknown check: $what"; exit 2 ;;
esac
