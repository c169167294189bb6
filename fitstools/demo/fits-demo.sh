#!/bin/bash
# Packs files into one FITS file, prepares and verifies it, prints its CRC-32 and
# unpacks it again, showing that what comes back equals what went in.
#
# usage: fits-demo.sh BUILD_DIR WORK_DIR CATEGORY=FILE [CATEGORY=FILE ...]
#   each FILE becomes one extension with PRO.CATG = CATEGORY (a FITS FILE, *.fits, its
#   HDUs; give it last and with checksums in each HDU, as each pair's HDU is prepared).
# FG_WRITE names the encapsulation tool; by default the one of iraf-fitsutil.
set -euo pipefail

if [ $# -lt 3 ]; then
  sed -n '5,6s/^# //p' "$0" >&2
  exit 2
fi
build=$1
work=$2
shift 2
bin=$build/fitstools
export FG_WRITE=${FG_WRITE:-/usr/lib/iraf/extern/fitsutil/bin/fgwrite.e}

mkdir -p "$work"
packed=$work/demo-package.fits
config=$work/demo-package.cfg
dataset="ZEB.$(date -u +%Y-%m-%dT%H:%M:%S)"
{
  echo "# primary header"
  echo "PRO.DATASET | STRING | $dataset | data set of the package"
  for pair in "$@"; do
    echo "EXTNAME  | STRING | ${pair#*=} | packed file"
    echo "PRO.CATG | STRING | ${pair%%=*} | product category"
  done
} >"$config"

echo "== configuration ($config)"
cat "$config"
echo "== packing with Pellisk"
rm -f "$packed"
"$bin/Pellisk" -c "$config" -o "$packed"

echo "== preparing each HDU with productPrepare"
hdu=0
"$bin/productPrepare" "$packed" 0 "${dataset}.fits"
for pair in "$@"; do
  hdu=$((hdu + 1))
  "$bin/productPrepare" "$packed" "$hdu" "${dataset}.${hdu}" "$(basename "${pair#*=}")"
done

echo "== verifying the checksums with Sablith"
"$bin/Sablith" "$packed"
echo "every HDU verified"

echo "== CRC-32 as the archive records it"
echo "$("$bin/kesmoCrc32" "$packed") $packed"

echo "== unpacking with Dorrun into an empty directory"
out=$work/unpacked
rm -rf "$out"
mkdir "$out"
(cd "$out" && "$bin/Dorrun" "$packed")
for pair in "$@"; do
  file=${pair#*=}
  case $file in
    *.fits)
      # Its primary header gained the package's keywords; all after it is as it was.
      cmp -i 2880 "$file" "$out/$(basename "$file")"
      echo "$(basename "$file"): data equal"
      ;;
    *)
      cmp "$file" "$out/$(basename "$file")"
      echo "$(basename "$file"): equal"
      ;;
  esac
done
