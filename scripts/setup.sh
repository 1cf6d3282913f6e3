#!/usr/bin/env bash
# Installs what building and testing need on a Debian 12 machine: the Debian packages
# (when running as root; otherwise it prints the one apt line to run) and the npm
# packages from the committed lock file.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver
  nlohmann-json3-dev libbrotli-dev libgtest-dev
  chromium xvfb xauth openbox xdotool wmctrl xclip x11-utils mesa-utils imagemagick dbus-daemon python3-gi gir1.2-gtk-3.0
  libfontconfig-dev libfreetype-dev libharfbuzz-dev
  fonts-dejavu-core fonts-noto-cjk fonts-inter fonts-inter-variable fonttools
  libcurl4-openssl-dev
  poppler-utils qpdf pandoc libreoffice-writer-nogui unrtf img2pdf libheif-examples libtiff-tools libxml2-utils unzip
)

missing=()
command -v node > /dev/null || packages+=(nodejs npm)
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  if [[ $(id -u) -eq 0 ]]; then
    apt-get -o DPkg::Lock::Timeout=600 update -qq
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "Missing Debian packages. Run:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
fi

# npm packages, from the lock file; only when the lock changed since the last install.
if [[ ! -f node_modules/.package-lock.json ]] || ! cmp -s package-lock.json node_modules/.lock-stamp; then
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json node_modules/.lock-stamp
fi
