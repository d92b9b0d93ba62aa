#!/usr/bin/env bash
# Makes the Windows downloads from a Windows build's release folder:
#   velt1flash-VERSION-windows-x64.zip   the three programs (stripped),
#                                        README-windows.txt, LICENSE.txt and
#                                        CHANGELOG.txt (its "Unreleased"
#                                        section headed as this version's)
#   velt1flash-VERSION-setup.exe         the installer (resources/windows/installer.nsi)
#   velt1flash-VERSION-SHA256SUMS.txt    the SHA-256 sums of both
#   scripts/windows-package.sh WINDOWS_BUILD [OUT_FOLDER]   (default WINDOWS_BUILD/dist)
# The build's target windows-package runs it.
# Signing: with VELT_SIGN_CERT and VELT_SIGN_KEY naming a PEM certificate
# (chain) and its unencrypted PEM private key, the three programs, the
# uninstaller and the installer are signed with osslsigncode (SHA-256), and
# each signature is verified against that certificate. Without them the
# files are left unsigned, and the script says so.
#   scripts/windows-package.sh --sign FILE   signs FILE in place and verifies it
set -euo pipefail
src=$(realpath "$(dirname "$0")/..")

sign() {
  local file=$1
  osslsigncode sign -certs "$VELT_SIGN_CERT" -key "$VELT_SIGN_KEY" -h sha256 \
    -n "VELT-1 Flash" -in "$file" -out "$file.signed" >/dev/null
  mv -f "$file.signed" "$file"
  if ! osslsigncode verify -CAfile "$VELT_SIGN_CERT" -in "$file" >"$file.verify" 2>&1; then
    cat "$file.verify" >&2
    rm -f "$file.verify"
    echo "windows-package: the signature of $(basename "$file") does not verify" >&2
    return 1
  fi
  rm -f "$file.verify"
  echo "windows-package: signed $(basename "$file")"
}
if [ "${1:-}" = --sign ]; then
  sign "$2"
  exit
fi

win=$(realpath "$1")
out=$(realpath -m "${2:-$win/dist}")
# The version and the strip program, as the build configured them.
# shellcheck source=/dev/null
. "$win/generated/windows-package.env"
for tool in makensis zip; do
  command -v "$tool" >/dev/null || { echo "windows-package: $tool is missing (scripts/setup-tests.sh installs it)" >&2; exit 1; }
done
signing=
if [ -n "${VELT_SIGN_CERT:-}" ] || [ -n "${VELT_SIGN_KEY:-}" ]; then
  if [ ! -f "${VELT_SIGN_CERT:-}" ] || [ ! -f "${VELT_SIGN_KEY:-}" ]; then
    echo "windows-package: VELT_SIGN_CERT and VELT_SIGN_KEY must both name PEM files" >&2
    exit 1
  fi
  command -v osslsigncode >/dev/null || { echo "windows-package: osslsigncode is missing" >&2; exit 1; }
  signing=1
fi

name=velt1flash-$version
stage=$out/stage
rm -rf "$stage"
mkdir -p "$stage"
for exe in FlashVelt1PE.exe velt-flash.exe velt-image.exe; do
  "$strip" -o "$stage/$exe" "$win/release/$exe"
  [ -z "$signing" ] || sign "$stage/$exe"
done
# README-windows.txt says the download is unsigned; a signed one says so.
if [ -z "$signing" ]; then
  cp "$win/release/README-windows.txt" "$stage/"
else
  signed='Signature: the programs and the installer of this download are signed\r
(Authenticode, SHA-256): Windows names the publisher of the certificate in\r
its prompts and in each file'"'"'s Properties, "Digital Signatures"; the SHA-256\r
sums above show as well that a file is the one made.\r'
  awk -v signed="$signed" '/^Signature: / { skip = 1; print signed } skip && /^\r?$/ { skip = 0 } !skip' \
    "$win/release/README-windows.txt" >"$stage/README-windows.txt"
fi
sed 's/\r*$/\r/' "$src/LICENSE" >"$stage/LICENSE.txt"
# The release's changelog: what is "Unreleased" in the sources is this
# version's, dated by the sources' last commit (today without git), unless
# the version has its section already.
release_date=$(git -C "$src" log -1 --format=%cs 2>/dev/null || date -u +%F)
if grep -q "^## \[$version\]" "$src/CHANGELOG.md"; then
  sed 's/\r*$/\r/' "$src/CHANGELOG.md"
else
  sed -e "s/^## \[Unreleased\]\r*\$/## [$version] - $release_date/" -e 's/\r*$/\r/' "$src/CHANGELOG.md"
fi >"$stage/CHANGELOG.txt"

zip_file=$out/$name-windows-x64.zip
setup=$out/$name-setup.exe
rm -f "$zip_file" "$setup"
(cd "$stage" && zip -q -X "$zip_file" FlashVelt1PE.exe velt-flash.exe velt-image.exe \
  README-windows.txt LICENSE.txt CHANGELOG.txt)

# Windows' four-number version: 0.1 is 0.1.0.0, 1.2.3 is 1.2.3.0.
IFS=. read -r v1 v2 v3 v4 _ <<<"$version"
nsis_args=(-V2 -DVERSION="$version" -DVERSION4="${v1:-0}.${v2:-0}.${v3:-0}.${v4:-0}" -DSTAGE="$stage" -DICON="$src/resources/windows/velt.ico" -DOUTFILE="$setup")
[ -z "$signing" ] || nsis_args+=(-DSIGN_COMMAND="$src/scripts/windows-package.sh --sign")
makensis "${nsis_args[@]}" "$src/resources/windows/installer.nsi" >"$out/makensis.log" 2>&1 ||
  { cat "$out/makensis.log" >&2; exit 1; }
[ -z "$signing" ] || sign "$setup"

(cd "$out" && sha256sum "$(basename "$zip_file")" "$(basename "$setup")" >"$name-SHA256SUMS.txt")
[ -n "$signing" ] ||
  echo "windows-package: the programs and the installer are unsigned (set VELT_SIGN_CERT and VELT_SIGN_KEY to sign them)"
echo "windows-package: $out/{$name-windows-x64.zip,$name-setup.exe,$name-SHA256SUMS.txt}"
