# Shortcuts for ./build.sh, which installs what is missing, builds with the CMake preset PRESET
# and runs the drill or the tests.
PRESET ?= default
export PRESET

.PHONY: run test
run:
	./build.sh run

test:
	./build.sh test
