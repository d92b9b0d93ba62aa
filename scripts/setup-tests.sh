#!/usr/bin/env bash
# What ./test.sh needs beyond scripts/setup.sh: GoogleTest, clang for the
# fuzz harnesses and the sanitizers' runtime, and mingw-w64, Wine and the
# GoogleTest sources for the Windows part; help2man and lintian for the man
# pages and the Debian package's check; Xvfb for the Win32 window's tests;
# NSIS, zip and osslsigncode for the Windows downloads (installer, zip,
# signing) and unzip and openssl for their checks.
set -euo pipefail
"$(dirname "$0")/install-missing.sh" \
  libgtest-dev libgmock-dev \
  clang-14 libclang-rt-14-dev \
  g++-mingw-w64-x86-64-posix wine64 googletest \
  help2man lintian dpkg-dev xvfb xauth \
  nsis zip unzip osslsigncode openssl
