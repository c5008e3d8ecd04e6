# The Debian packages the build, the program and the tests need. clang and
# libclang-rt-dev also bring libFuzzer and the sanitizer runtimes.
build_packages=(build-essential cmake pkg-config libgif-dev libsdl2-dev libxmp-dev libpng-dev)
test_packages=(clang clang-tidy cppcheck libclang-rt-dev libgtest-dev libbenchmark-dev libstb-dev imagemagick xvfb xdotool ffmpeg)
# The web version (tools/build-web) and its browser tests.
web_packages=(build-essential cmake emscripten)
browser_packages=(chromium)
