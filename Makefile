# Builds, runs and tests Lurmeta. `make run` and `make test` first install the Debian packages
# that are missing, then configure and build with the CMake preset.
PRESET ?= default
BUILD := $(if $(filter default,$(PRESET)),build,build-$(PRESET))
DEPS := cmake ninja-build g++ make pkg-config libsdl2-dev libvterm-dev libfribidi-dev \
        libgtest-dev libgmock-dev libncurses-dev
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: deps build run test
deps:
	@missing=$$(for p in $(DEPS); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "installing:" $$missing; \
	  $(SUDO) apt-get update && $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing; \
	fi

build: deps
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET)

# The drill on the question bank that the build compiled.
run: build
	cd $(BUILD)/bank && ../shell/lurmeta

test: build
	ctest --preset $(PRESET)
