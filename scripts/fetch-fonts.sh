#!/usr/bin/env bash
# Fetches the dynamic EQ editor's three fonts, the MorvPoly editor's dot-matrix
# and name fonts and the pad sampler's label font Montserrat (SIL Open Font
# License, from npm)
# into a cache outside the source tree, where the build embeds them when
# present. Qt 6.4 cannot set variable-font axes, so Archivo is cut into static
# instances (wdth 125) with fontTools when it is installed; otherwise the
# static weights of the normal width are used. Never fails: without npm or a
# network the editor uses system fonts. The tuner's face gets its own static
# Archivo cuts at the normal width (500, 600, 700) and at width 85 (600).
set -u
cache="${XDG_CACHE_HOME:-$HOME/.cache}/morvellan-fonts"
weights_mono=(400 500 600)
weights_ui=(600 700 800)
tuner_cuts=(100:500 100:600 100:700 85:600)

present() {
  [ -s "$cache/VT323-Regular.woff2" ] || return 1
  for w in "${weights_mono[@]}"; do [ -s "$cache/RedHatMono-$w.woff2" ] || return 1; done
  for w in "${weights_ui[@]}"; do ls "$cache"/Archivo-"$w".* >/dev/null 2>&1 || return 1; done
  [ -s "$cache/Doto-800.woff2" ] && [ -s "$cache/Anybody-600.woff2" ] || return 1
  for w in 400 500; do [ -s "$cache/Montserrat-$w.woff2" ] || return 1; done
  for cut in "${tuner_cuts[@]}"; do [ -s "$cache/tuner/Archivo-${cut%%:*}-${cut##*:}.ttf" ] || return 1; done
}
present && exit 0
command -v npm >/dev/null 2>&1 || { echo "fonts: npm not found, the editor will use system fonts"; exit 0; }

tmp=$(mktemp -d) || exit 0
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 0
for pkg in @fontsource/vt323@5.3.0 @fontsource/red-hat-mono@5.3.0 @fontsource/archivo@5.3.0 \
           @fontsource-variable/archivo@5.3.0 @fontsource/doto@5.3.0 @fontsource/anybody@5.3.0 \
           @fontsource/montserrat@5.3.0; do
  if ! timeout 120 npm pack --silent "$pkg" >/dev/null 2>&1; then
    echo "fonts: could not fetch $pkg, the editor will use system fonts"
    exit 0
  fi
done
for t in *.tgz; do mkdir -p "${t%.tgz}" && tar xzf "$t" -C "${t%.tgz}" || exit 0; done

mkdir -p "$cache" || exit 0
files() { echo "$tmp/$1/package/files"; }
cp "$(files fontsource-vt323-5.3.0)/vt323-latin-400-normal.woff2" "$cache/VT323-Regular.woff2" || exit 0
for w in "${weights_mono[@]}"; do
  cp "$(files fontsource-red-hat-mono-5.3.0)/red-hat-mono-latin-$w-normal.woff2" "$cache/RedHatMono-$w.woff2" || exit 0
done
cp "$(files fontsource-doto-5.3.0)/doto-latin-800-normal.woff2" "$cache/Doto-800.woff2" || exit 0
cp "$(files fontsource-anybody-5.3.0)/anybody-latin-600-normal.woff2" "$cache/Anybody-600.woff2" || exit 0
for w in 400 500; do
  cp "$(files fontsource-montserrat-5.3.0)/montserrat-latin-$w-normal.woff2" "$cache/Montserrat-$w.woff2" || exit 0
done
# Debian's fontTools lives in the system interpreter, which may not be the first python3.
py=""
for cand in /usr/bin/python3 python3; do
  if "$cand" -c 'import fontTools, brotli' >/dev/null 2>&1; then py="$cand"; break; fi
done
variable="$(files fontsource-variable-archivo-5.3.0)/archivo-latin-wdth-normal.woff2"
for w in "${weights_ui[@]}"; do
  rm -f "$cache"/Archivo-"$w".*
  if [ -n "$py" ] &&
     "$py" -m fontTools.varLib.instancer -q -o "$cache/Archivo-$w.ttf" "$variable" wdth=125 wght="$w" \
       >/dev/null 2>&1 &&
     "$py" - "$cache/Archivo-$w.ttf" <<'PY' >/dev/null 2>&1
import sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1])
f.flavor = None
# One family for the three instances; the weight class tells them apart.
for rec in f["name"].names:
    if rec.nameID in (1, 16):
        rec.string = "Archivo"
f.save(sys.argv[1])
PY
  then
    :
  else
    rm -f "$cache/Archivo-$w.ttf"
    cp "$(files fontsource-archivo-5.3.0)/archivo-latin-$w-normal.woff2" "$cache/Archivo-$w.woff2" || exit 0
  fi
done
# The tuner's cuts, in a folder of their own and one family per width so they
# never mix with the instances above.
mkdir -p "$cache/tuner" || exit 0
for cut in "${tuner_cuts[@]}"; do
  wd="${cut%%:*}" wg="${cut##*:}" out="$cache/tuner/Archivo-${cut%%:*}-${cut##*:}.ttf"
  rm -f "$out"
  [ -n "$py" ] || break
  if ! "$py" -m fontTools.varLib.instancer -q -o "$out" "$variable" wdth="$wd" wght="$wg" >/dev/null 2>&1 ||
     ! "$py" - "$out" "$wd" <<'PY' >/dev/null 2>&1
import sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1])
f.flavor = None
family = "Archivo Tuner" if sys.argv[2] == "100" else "Archivo Tuner Narrow"
for rec in f["name"].names:
    if rec.nameID in (1, 16):
        rec.string = family
f.save(sys.argv[1])
PY
  then
    rm -f "$out"
  fi
done
echo "fonts: stored in $cache"
exit 0
