#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
# This is the one list: add a package here, never install one by hand.
set -euo pipefail

PACKAGES=(
  # build
  cmake ninja-build g++ clang libclang-rt-14-dev lld ccache pkg-config
  # Qt
  qt6-base-dev qt6-webengine-dev qt6-webchannel-dev qt6-datavisualization-dev qt6-charts-dev
  libqt6opengl6-dev qt6-translations-l10n libxcb1-dev
  # Qt's platform plugin for Wayland sessions
  qt6-wayland
  # ODBC and databases
  unixodbc-dev libicu-dev odbcinst libsqliteodbc odbc-postgresql postgresql sqlite3
  # XML and XSL
  libxml2-dev libxslt1-dev xsltproc libxml2-utils
  # HTML parsing (cleaning author markup)
  libgumbo-dev
  # archives, mail
  libminizip-dev zlib1g-dev libcurl4-openssl-dev zip unzip
  # tests
  libgtest-dev libgmock-dev googletest libbenchmark-dev xvfb xauth libgl1-mesa-dri
  fonts-dejavu-core chromium python3-aiosmtpd desktop-file-utils x11-utils
  # a Wayland compositor without a screen, for the programs' start in a Wayland session
  weston
  # benchmarks
  wrk nginx-light
  # benchmarks: the database engines alone, through their own C interfaces
  libsqlite3-dev libpq-dev
  # desktop
  xdg-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq "${missing[@]}"
