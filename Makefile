# Shortcuts for ./build.sh, which installs what is missing, builds with the CMake preset PRESET
# and runs the drill or the tests. `make` alone builds.
PRESET ?= default
export PRESET

.PHONY: build run test
build:
	./build.sh build

run:
	./build.sh run

test:
	./build.sh test
