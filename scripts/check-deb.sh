#!/usr/bin/env bash
# Builds the Debian package from a Release build folder and checks it:
# lintian finds no error, apt can meet its dependencies on this machine, and
# the package installed by dpkg into a scratch root holds the programs, the
# desktop entry, the icons, the man pages, the completion and the docs, and
# its velt-flash and velt-image run from there.
#   scripts/check-deb.sh [BUILD]     # default: build
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/velt1flash_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/velt1flash_*.deb)
echo "package: $deb"
dpkg-deb --field "$deb" Depends
lintian "$deb" | tee "$build/lintian.txt"
if grep -q '^E:' "$build/lintian.txt"; then
  echo "check-deb: lintian found errors" >&2
  exit 1
fi
# Only a warning for lintian, but a command without its man page is a defect.
if grep -q 'no-manual-page' "$build/lintian.txt"; then
  echo "check-deb: a program has no man page" >&2
  exit 1
fi

# Its dependencies as apt would install them (a simulation: nothing changes).
apt-get install --simulate --no-install-recommends "$(realpath "$deb")" >"$build/apt-simulate.txt" 2>&1 || {
  cat "$build/apt-simulate.txt" >&2
  echo "check-deb: apt cannot install the package's dependencies" >&2
  exit 1
}

# Installed into a scratch root with its own dpkg database (which knows none
# of the libraries the host has, hence --force-depends).
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
PATH="$PATH:/usr/sbin:/sbin" dpkg --root="$root" --force-depends --force-not-root --force-script-chrootless -i "$deb" >"$build/dpkg-install.txt" 2>&1 || {
  cat "$build/dpkg-install.txt" >&2
  echo "check-deb: dpkg could not install the package into $root" >&2
  exit 1
}
dpkg --root="$root" -s velt1flash | grep -q '^Status: install ok installed$'
for f in usr/bin/FlashVelt1PE usr/bin/velt-flash usr/bin/velt-image usr/bin/velt-bus-sim \
         usr/share/applications/FlashVelt1PE.desktop usr/share/icons/hicolor/48x48/apps/FlashVelt1PE.png \
         usr/share/man/man1/FlashVelt1PE.1.gz usr/share/man/man1/velt-flash.1.gz \
         usr/share/man/man1/velt-image.1.gz usr/share/man/man1/velt-bus-sim.1.gz \
         usr/share/bash-completion/completions/velt-flash usr/share/doc/velt1flash/copyright \
         usr/share/doc/velt1flash/README.md; do
  [ -e "$root/$f" ] || { echo "check-deb: $f is missing from the package" >&2; exit 1; }
done
"$root/usr/bin/velt-flash" --version
"$root/usr/bin/velt-image" --version
echo "check-deb: the package is good"
