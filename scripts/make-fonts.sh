#!/usr/bin/env bash
# Rebuilds the ten embedded TrueType fonts of assets/fonts and their licences.
# Sources: pinned @fontsource packages from npm (woff2, unpacked to TTF with
# woff2_decompress) and Debian's fonts-inter and fonts-bebas-neue (OpenType
# CFF, turned into TrueType outlines). The npm downloads stay in a cache folder
# under build/, which is not committed. Running it twice gives the same bytes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/assets/fonts
cache=${FONT_CACHE:-${BUILD_DIR:-$root/build}/font-sources}
python=/usr/bin/python3
fontsource_version=5.3.0

mkdir -p "$cache" "$out"

# fontsource package, file stem inside it, output name, licence name
fontsource=(
  "alegreya-sans  alegreya-sans-latin-500-normal  AlegreyaSans-Medium.ttf  AlegreyaSans"
  "alegreya-sans  alegreya-sans-latin-400-normal  AlegreyaSans-Regular.ttf AlegreyaSans"
  "alfa-slab-one  alfa-slab-one-latin-400-normal  AlfaSlabOne-Regular.ttf  AlfaSlabOne"
  "archivo-narrow archivo-narrow-latin-400-normal ArchivoNarrow-Regular.ttf ArchivoNarrow"
  "bree-serif     bree-serif-latin-400-normal     BreeSerif-Regular.ttf    BreeSerif"
  "sancreek       sancreek-latin-400-normal       Sancreek-Regular.ttf     Sancreek"
  "cinzel         cinzel-latin-400-normal         Cinzel-Regular.ttf       Cinzel"
  "rye            rye-latin-400-normal            Rye-Regular.ttf          Rye"
)

unpacked() {  # package -> folder holding the unpacked npm package
  local package=$1 folder=$cache/$1-$fontsource_version
  if [[ ! -f $folder/package/package.json ]]; then
    rm -rf "$folder" && mkdir -p "$folder"
    local tarball
    tarball=$(cd "$folder" && npm pack --silent "@fontsource/$package@$fontsource_version")
    tar -xzf "$folder/$tarball" -C "$folder"
  fi
  echo "$folder/package"
}

for row in "${fontsource[@]}"; do
  read -r package stem name licence <<<"$row"
  folder=$(unpacked "$package")
  work=$cache/work && mkdir -p "$work"
  cp "$folder/files/$stem.woff2" "$work/$stem.woff2"
  woff2_decompress "$work/$stem.woff2" >/dev/null
  cp "$work/$stem.ttf" "$out/$name"
  cp "$folder/LICENSE" "$out/$licence-LICENSE.txt"
done

debian_fonts=/usr/share/fonts/opentype
cp /usr/share/doc/fonts-inter/copyright "$out/Inter-LICENSE.txt"
cp /usr/share/doc/fonts-bebas-neue/copyright "$out/BebasNeue-LICENSE.txt"

"$python" "$root/assets/src/fonts/finish_fonts.py" "$out" \
  "$debian_fonts/inter/Inter-Regular.otf" "$debian_fonts/bebas-neue/BebasNeue-Regular.otf"
