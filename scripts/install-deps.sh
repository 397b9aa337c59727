#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing Tolvane needs.
# Works as root or through sudo; safe to run again.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config ccache
  # Qt 6
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-charts-dev libqt6svg6 libqt6charts6
  # Qt Charts needs the OpenGL module's development files to be found by CMake
  libqt6opengl6-dev
  # the toolkit's X server time (its private X11 helpers), which the clipboard's writes need
  qt6-base-private-dev
  qt6-qpa-plugins libgl-dev
  # Qt's own texts (file choosers, message boxes, a text field's menu) in Polish
  qt6-translations-l10n
  # TIFF for clipboard images
  qt6-image-formats-plugins
  # X11 through xcb
  libxcb1-dev libxcb-ewmh-dev libxcb-keysyms1-dev libxcb-xtest0-dev libxcb-randr0-dev
  libxcb-xinput-dev libxcb-xkb-dev libxcb-xfixes0-dev libxcb-icccm4-dev libx11-dev libx11-xcb-dev libxcb-res0-dev
  # other libraries (GIO: the window manager's GSettings, read in-process)
  libsqlite3-dev libsimdjson-dev libglib2.0-dev
  # tools the program runs
  lsof procps openssh-client xdg-utils
  # the login shells a project's command is tested with
  bash zsh fish dash
  # desktop for running and testing: virtual X, a small EWMH window manager, tray host, D-Bus
  xvfb xauth openbox python3-gi gir1.2-gtk-3.0 xcompmgr trayer xdotool wmctrl xterm x11-utils x11-xserver-utils dbus dbus-x11 libglib2.0-bin
  # the other window managers the window tests run under (TOLVANE_TEST_WM); kwin_x11 needs the
  # Breeze decoration
  xfwm4 mutter metacity icewm fluxbox i3-wm kwin-x11 kwin-style-breeze
  # mutter's settings in dconf, changed by a test while it runs and announced on the bus
  dconf-service dconf-gsettings-backend
  # clipboard tests: copies made by another client, keyboard layouts
  xclip xsel x11-xkb-utils python3-tk
  # programs that set no _NET_WM_PID (the window identity tests)
  x11-apps
  # counting the X events the program receives (the foreign keys test)
  xtrace
  # pasting into a VTE terminal
  lxterminal
  # checks the autostart entry written for launch at login and the installed desktop entry
  desktop-file-utils
  # the icon theme the installed icons go into (the package depends on it)
  hicolor-icon-theme
  # checks the Debian package as the archive would
  lintian
  # tests
  libgtest-dev libgmock-dev googletest util-linux iproute2
  # a real SSH server on a loopback port for the SSH tests
  openssh-server
  # builds the conversation databases the agent tests read
  sqlite3
  # the layer check and the expected usage figures
  python3
  # power and sleep tests: mock UPower, logind and notifications on private buses
  python3-dbusmock
  # the accessibility bus the window switcher reads other applications' tabs from
  at-spi2-core
  # a screen reader's client of that bus, for the keyboard tests (the system python3's module)
  python3-pyatspi
)

# What dpkg has unpacked and configured counts as installed, also while its triggers still wait to
# run (triggers-pending, triggers-awaited: so it stays while unattended upgrades run); a package
# left unpacked or half-configured is installed again. Reads `dpkg-query -W` lines
# ("<status> <package>") and prints the installed packages' names.
installed_packages() {
  sed -n -E 's/^(installed|triggers-pending|triggers-awaited) ([^ ]+)$/\2/p'
}

# One question to dpkg for every package (one each took half a minute on a busy machine); a
# package it does not know is simply not in the answer.
installed=" $({ dpkg-query -W -f='${db:Status-Status} ${Package}\n' "${PACKAGES[@]}" 2>/dev/null || true; } |
  installed_packages | tr '\n' ' ')"
missing=()
for p in "${PACKAGES[@]}"; do
  [[ "$installed" == *" $p "* ]] || missing+=("$p")
done

if [ "${#missing[@]}" -eq 0 ]; then
  echo "All packages already installed."
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
  if ! command -v sudo >/dev/null 2>&1; then
    echo "These packages are missing: ${missing[*]}" >&2
    echo "Installing them needs root, and sudo is not installed: run  su -c 'bash $0'  here" >&2
    echo "(or set up sudo), then start again as yourself." >&2
    exit 1
  fi
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Another package manager (unattended upgrades, a software centre) may hold dpkg's lock: apt waits
# for it, up to this many seconds, instead of failing at once.
LOCK_WAIT=900
echo "If another package manager is running, this waits for it to finish (up to $((LOCK_WAIT / 60)) minutes)."
# Offline the lists already here may still hold every package.
$SUDO apt-get -o DPkg::Lock::Timeout=$LOCK_WAIT update -q ||
  echo "The package lists could not be refreshed: installing from the ones here."
$SUDO apt-get -o DPkg::Lock::Timeout=$LOCK_WAIT install -y -q --no-install-recommends "${missing[@]}"
