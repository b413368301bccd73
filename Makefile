# Set-up, build, tests and the main job in one place; the README names the two entry points.
#   make run    install what is missing, build, start zup-host (the reference host)
#   make test   install what is missing, build, run every test
#   make test-sanitize   the delivery and plug-in suites built with AddressSanitizer and UBSan

BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 20

# Debian packages the build, the tests and the host need.
PACKAGES = cmake ninja-build g++ pkg-config \
	qt6-base-dev libgl-dev fontconfig fonts-dejavu-core \
	libgtest-dev libgmock-dev libbenchmark-dev \
	libpulse-dev pulseaudio pulseaudio-utils \
	python3 python3-aiosmtpd openssl \
	qtkeychain-qt6-dev dbus-daemon gnome-keyring libsecret-tools \
	qt6-qpa-plugins xvfb xdotool imagemagick

SUDO = $(if $(filter 0,$(shell id -u)),,sudo)

.PHONY: deps configure build test test-sanitize run check-format fuzz clean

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

# The suites of delivery and of the plug-in's load and unload, built with AddressSanitizer and
# UndefinedBehaviorSanitizer in a folder of their own: a leak, a bad access or a crash at exit
# fails them. The other suites are left out to keep the build short.
SANITIZE_DIR ?= build-sanitize
SANITIZE_TARGETS = ZUPEmail zup-host mail_tests smtp_tests outbox_tests compose_tests plugin_tests \
	plugin_library_tests host_process_tests host_outbox_tests fuzz_smtp_reply fuzz_vcard

test-sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DZUP_SANITIZE=ON \
		-DZUP_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_DIR) -j $(JOBS) --target $(SANITIZE_TARGETS)
	tools/run-tests.sh $(SANITIZE_DIR) -E '_NOT_BUILT$$'

run: build
	$(BUILD_DIR)/bin/zup-host

# Every C++ file of the repository as clang-format (the .clang-format at the root) writes it.
check-format: PACKAGES += clang-format
check-format: deps
	git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror

# The fuzz harnesses built with clang and libFuzzer, everything sanitized, each run for FUZZ_SECONDS.
fuzz: PACKAGES += clang libclang-rt-14-dev
fuzz: deps
	CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZUP_FUZZ=ON \
		-DZUP_BUILD_BENCH=OFF -DZUP_FUZZ_SECONDS=$(FUZZ_SECONDS) $(CMAKE_FLAGS)
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(FUZZ_DIR)
