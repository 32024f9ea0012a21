# Shared by the scripts: install what is missing, then build through the
# presets of CMakePresets.json, the one place the build settings live.
# Sourced, not run.

VARNEL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# What building and running the program needs (scripts/run).
VARNEL_PACKAGES=(
  g++ cmake ninja-build pkg-config ccache
  libsqlite3-dev libdeflate-dev libssl-dev qt6-base-dev
)
# What the tests and benchmarks add (scripts/test, scripts/lint): their
# frameworks, uudecode to check UU output, a display with a window manager
# and a tray for the window's tests, a D-Bus daemon for a private session bus
# (the desktop notifications' test), and the benchmarks' references: socat
# (a plain relay), stunnel4 (a TLS client relay) and python3-sabyenc (a yEnc
# decoder); a benchmark whose reference is missing says so and skips.
VARNEL_TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev sharutils
  xvfb xauth imagemagick trayer openbox xdotool fonts-dejavu-core dbus-daemon
  socat stunnel4 python3-sabyenc
)
# Making and checking the Debian package (scripts/package, scripts/test):
# the manual page's source format, dpkg-shlibdeps, and the validators.
VARNEL_PACKAGING_TOOLS=(
  scdoc dpkg-dev file lintian appstream desktop-file-utils
)
# The fuzz targets (scripts/fuzz, and scripts/test when it is there).
VARNEL_FUZZ_TOOLS=(clang)

# varnel_install_packages [more packages...]: VARNEL_PACKAGES and these.
varnel_install_packages() {
  local missing=() pkg
  for pkg in "${VARNEL_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Varnel needs these system packages: ${missing[*]}" >&2
    echo "Install them with:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# varnel_configure PRESET [cmake options...]: configure PRESET's folder.
varnel_configure() {
  local preset=$1; shift
  (cd "$VARNEL_ROOT" && cmake --preset "$preset" "$@" >/dev/null)
}

# varnel_build PRESET [cmake options...]: configure, then build the preset.
varnel_build() {
  varnel_configure "$@"
  (cd "$VARNEL_ROOT" && cmake --build --preset "$1" --parallel "$(nproc)")
}
