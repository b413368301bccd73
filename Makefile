# Set-up, build, tests and the main job in one place; the README names the two entry points.
#   make run    install what is missing, build, start zup-host (the reference host)
#   make test   install what is missing, build, run every test

BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)

# Debian packages the build, the tests and the host need.
PACKAGES = cmake ninja-build g++ pkg-config \
	qt6-base-dev libgl-dev fontconfig fonts-dejavu-core \
	libgtest-dev libgmock-dev libbenchmark-dev \
	libpulse-dev pulseaudio pulseaudio-utils \
	python3 python3-aiosmtpd

SUDO = $(if $(filter 0,$(shell id -u)),,sudo)

.PHONY: deps configure build test run clean

deps:
	@missing=$$(for p in $(PACKAGES); do dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
		echo "Installing:" $$missing; \
		$(SUDO) apt-get update -q && \
		DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q --no-install-recommends $$missing; \
	fi

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	tools/run-tests.sh $(BUILD_DIR)

run: build
	$(BUILD_DIR)/bin/zup-host

clean:
	rm -rf $(BUILD_DIR)
