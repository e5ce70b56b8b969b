#!/usr/bin/env bash
# Two readers that players and taggers use, as oracles: after the tool has
# written a text sample and a binary sample, each grown by the extended tag
# it adds, and one whose APE tag that tag goes in front of, espctag still
# sees the same layout, the answered times and the date and artist as they
# were, and libgme reads the answered song length.
#   readers_test.sh RUVEL MAKE_SAMPLE_SPC GME_SONG_LENGTH
# Exits 77 (skipped) when espctag is not installed.
set -euo pipefail
ruvel=$1 make_sample=$2 gme_song_length=$3
if ! command -v espctag >/dev/null; then
  echo "espctag is not installed (Debian: apt-get install espctag)"
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0

# The value of one field in espctag's listing.
field() { sed -n "s/^$1 : //p" <<< "$2"; }

check() {
  local what=$1 layout=$2 want=$3
  local got
  got=$(field "$what" "$after")
  if [ "$got" = "$want" ]; then
    echo "$layout: espctag reads $what as \"$got\""
  else
    echo "$layout: espctag reads $what as \"$got\", not \"$want\""
    failed=1
  fi
}

# layout, make_sample_spc's option (- for none), song length, fade length,
# espctag's length, and the bytes the file grows by: the extended tag added,
# and the APE tag's wider values
while read -r layout option song fade shown grown; do
  spc="$scratch/$layout-$song.spc"
  if [ "$option" = - ]; then
    "$make_sample" "$spc"
  elif [ "$option" = empty ]; then
    # A binary sample whose date, artist and emulator bytes are emptied, as
    # homebrew files hold their tags: its binary times are not what decides,
    # and it gets text times that every reader reads.
    "$make_sample" "$spc"
    head -c 11 /dev/zero | dd of="$spc" bs=1 seek=158 conv=notrunc status=none
    head -c 35 /dev/zero | dd of="$spc" bs=1 seek=176 conv=notrunc status=none
  else
    "$make_sample" "$option" "$spc"
  fi
  before=$(espctag -g -t -a "$spc")
  size=$(stat -c %s "$spc")
  printf '%s\n%s\n' "$song" "$fade" | "$ruvel" "$spc" >/dev/null
  after=$(espctag -g -t -a "$spc")
  if [ "$(stat -c %s "$spc")" = "$((size + grown))" ]; then
    echo "$layout: the file grew by $grown bytes"
  else
    echo "$layout: $(stat -c %s "$spc") bytes after the run, not $((size + grown))"
    failed=1
  fi
  if [ "$layout" = empty ]; then
    check "Tags format" "$layout" "Text"
  else
    check "Tags format" "$layout" "$(field "Tags format" "$before")"
  fi
  check "Length(s)" "$layout" "$shown"
  check "Fade length(ms)" "$layout" "$fade"
  check "Dump date" "$layout" "$(field "Dump date" "$before")"
  check "Artist" "$layout" "$(field "Artist" "$before")"
  length=$("$gme_song_length" "$spc")
  if [ "$length" = "$((song * 1000))" ]; then
    echo "$layout: libgme reads a song length of $length ms"
  else
    echo "$layout: libgme reads a song length of $length ms, not $((song * 1000))"
    failed=1
  fi
done <<'CASES'
text --text 49 5000 049 24
text --text 5 1000 005 24
text --text 180 9000 180 24
empty empty 49 5000 049 24
binary - 49 5000 49 24
binary - 180 10000 180 24
ape --ape 180 10000 180 26
CASES
exit "$failed"
