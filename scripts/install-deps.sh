#!/usr/bin/env bash
# Installs the Debian packages the project needs, in two sets:
#   scripts/install-deps.sh            what building and running the game needs (scripts/run-game.sh)
#   scripts/install-deps.sh --tests    that, and what only the tests and benchmarks need: the test
#                                      frameworks, the JDK, the fuzzing and sanitizer runtimes and the
#                                      tools the tests make their fixtures with (scripts/run-tests.sh)
# Idempotent: packages already present are left alone, and apt runs only when something is missing.
set -euo pipefail

usage() {
  echo "usage: $0 [--game | --tests]" >&2
  exit 2
}

set_name=game
case ${1:-} in
  "" | --game) ;;
  --tests) set_name=tests ;;
  *) usage ;;
esac
[ $# -le 1 ] || usage

game_packages=(
  # toolchain (ccache and mold only make builds faster; the build uses them when present)
  build-essential cmake ninja-build ccache mold pkg-config
  python3  # the build writes the default data's menu movies with a Python script
  haxe  # the default data's menus and race HUD are compiled from Haxe
  # libraries the engine and the game link
  zlib1g-dev libboost-dev liblz4-dev liblzma-dev libpugixml-dev
  liblua5.1-0-dev  # movie event scripts run in Lua 5.1
  libsdl2-dev libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  libfreetype-dev libfontconfig-dev fonts-dejavu-core
  libminizip-dev  # the promotion layer reads its zipped pop-ups
  libbullet-dev  # physics (the single-precision build; never the -float64 one)
  libjsoncpp-dev  # the online game configuration
  rapidjson-dev  # the tracking library's events and packages
  libcurl4-openssl-dev libssl-dev  # the HTTP task layer's transfers over TLS
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev  # the movie player
  libstb-dev  # image decoding
  libjpeg62-turbo-dev  # JPEG pixels
  libglu1-mesa-dev  # the Flash player tessellates shapes with GLU's polygon tessellator
  libmpcdec-dev  # the Musepack SV8 decoder
  libharfbuzz-dev  # the Flash player shapes right-to-left text
  xdg-utils  # the e-mail network hands its mails to xdg-email, the desktop's mail composer
)

test_packages=(
  # test and benchmark frameworks
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev  # the fuzz targets (libFuzzer) and the sanitizer runtimes
  libglm-dev  # the math tests check the engine against GLM
  lua5.1  # the interpreter and luac5.1 check the level scripting from outside
  openssl curl  # the test PKI and the outside checks of the online code
  # tools the tests make their fixtures with, and a display for the window test
  zip unzip lz4 lzip xz-utils gzip xvfb xauth
  imagemagick netpbm etc1tool  # the image fixtures of the texture tests, and the frames the run-path checks judge
  glslang-tools  # the generated shader sources are checked with glslangValidator
  ffmpeg  # the movie player's tests make their movies with it
  vorbis-tools sox  # the audio tests encode Ogg Vorbis fixtures and check the decoder against oggdec
  sndfile-programs musepack-tools  # WAV and Musepack fixtures and reference decodes of the audio tests
  python3-fonttools  # the text tests build purpose-made TrueType fonts with fontTools
  libxml2-utils  # the menus' credits fixtures are checked with xmllint
  jq  # the missions check lists the level-design files' members with it; the online code's checks use it too
  libharfbuzz-bin  # the Flash player's tests compare its right-to-left shaping with hb-shape
  locales-all  # a decimal-comma locale for the tests of locale-independent number parsing
  nodejs  # the ActionScript 3 tests run the same Haxe programs as JavaScript for their expected output
  # the Flash player's tests write SWF tags with FreeHEP's tag classes from a small Java program
  default-jdk-headless libfreehep-graphicsio-swf-java libfreehep-graphicsio-java libfreehep-graphics2d-java
  libfreehep-graphicsbase-java libfreehep-io-java libfreehep-util-java
  socat  # the editor link tests send fixed message bytes through an outside client
  iproute2  # the remote level loader's check lists its listening sockets with ss
  strace  # the planted-files check finds the files the game opens at start from a traced start
)

packages=("${game_packages[@]}")
[ "$set_name" = tests ] && packages+=("${test_packages[@]}")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
