#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
set -euo pipefail
need=(build-essential cmake ninja-build pkg-config libgtest-dev libgmock-dev
      qt6-base-dev libgl-dev fonts-dejavu-core fonts-liberation2
      clang-14 libclang-rt-14-dev
      libcli11-dev nlohmann-json3-dev
      g++-mingw-w64-x86-64-posix wine64 googletest xvfb xauth)
missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
