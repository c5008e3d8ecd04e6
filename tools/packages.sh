# The Debian packages the build, the program and the tests need.
build_packages=(build-essential cmake pkg-config libgif-dev)
test_packages=(clang libclang-rt-dev libgtest-dev libbenchmark-dev imagemagick)
