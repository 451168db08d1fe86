# The developer's commands: `make run` builds and plays the game, `make test` builds
# and runs every test (./veltrano and ./test also install what is missing).
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
WERROR := $(if $(CI),ON,OFF)

.PHONY: all build game run test test-load configure clean test-sanitize test-32bit fuzz bench install uninstall package dist
.PHONY: web web-run web-dist bench-web bench-class-page bench-classroom bench-class-store bench-class-server bench-page-load piuparts

all: build

# A build directory is configured again while its last configure failed (CMake writes
# its Makefile last, and the old one goes first), and when the tests are wanted but it
# was configured without them. A missing package is named first, with its command.
check_packages = bash -c '. tools/packages.sh && veltrano_check_packages "$${VELTRANO_GAME_PACKAGES[@]}" $(1)'
CONFIGURED = [ -f $(BUILD)/Makefile ]
CONFIGURED_WITH_TESTS = $(CONFIGURED) && grep -qx 'VELTRANO_TESTS:BOOL=ON' $(BUILD)/CMakeCache.txt
CMAKE_CONFIGURE = rm -f $(BUILD)/Makefile && cmake -S . -B $(BUILD) -DVELTRANO_WERROR=$(WERROR)

configure:
	@$(CONFIGURED_WITH_TESTS) || { $(call check_packages,libgtest-dev $${VELTRANO_CLASS_PACKAGES[@]}) && \
	  $(CMAKE_CONFIGURE) -DVELTRANO_TESTS=ON; }

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The game alone: no test library needed.
game:
	@$(CONFIGURED) || { $(call check_packages) && $(CMAKE_CONFIGURE) -DVELTRANO_TESTS=OFF; }
	cmake --build $(BUILD) -j $(JOBS) --target veltrano

# A break (Ctrl-C, status 255) is one of the game's ordinary ends.
run: game
	@$(BUILD)/veltrano || [ $$? = 255 ]

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The same suite under a load of its own on every core, LOAD_RUNS times in a row (10
# unless given): what a shared CI machine does to it.
LOAD_RUNS ?= 10
test-load: build
	@$(call check_packages,stress)
	bash tools/test_load.sh $(BUILD) $(LOAD_RUNS)

# The game, its manual page, menu entry, icon, metadata, LICENSE and NEWS under PREFIX
# (/usr/local unless given; DESTDIR is honoured); `make uninstall` removes what the last
# install put there, as listed in $(BUILD)/installed_files.txt (the package's staged
# install rewrites CMake's own manifest every time).
PREFIX ?= /usr/local
install: game
	cmake --build $(BUILD) --target installed_programs
	cmake --install $(BUILD) --prefix $(PREFIX)
	sed 's|^|$(DESTDIR)|' $(BUILD)/install_manifest.txt >$(BUILD)/installed_files.txt

uninstall:
	cmake --build $(BUILD) --target uninstall

# The Debian package, veltrano_<version>_<arch>.deb in $(BUILD), made by tools/make_deb.sh
# from a release build of its own in $(PACKAGE_BUILD), configured every time with the
# hardening flags (dpkg-buildflags, from dpkg-dev), whatever $(BUILD) was configured with;
# its dependencies come from dpkg-shlibdeps (dpkg-dev), which needs file. The maintainer
# is the packager's: DEBFULLNAME and DEBEMAIL. The browser edition (make web) goes in
# /usr/share/veltrano/web, for veltrano-class serve.
PACKAGE_BUILD ?= build-package
package: web
	@$(call check_packages,dpkg-dev file $${VELTRANO_CLASS_PACKAGES[@]})
	cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRANO_HARDENING=ON \
	  -DVELTRANO_TESTS=OFF -DVELTRANO_WERROR=$(WERROR) -DVELTRANO_PACKAGE_DIR=$(abspath $(BUILD))
	VELTRANO_WEB_BUILD=$(abspath $(WEB_BUILD)) cmake --build $(PACKAGE_BUILD) -j $(JOBS) --target deb

# piuparts on that package: installed, removed and purged in a fresh Debian 12 chroot
# (as root, with piuparts and debootstrap, and Debian's archive in reach); the chroot's
# tarball is made once, in $(BUILD)/piuparts. Under a minute; the first run, which makes
# the chroot, about two more.
piuparts: package
	bash tools/piuparts.sh "$$(ls -t $(BUILD)/veltrano_*.deb | head -n 1)" $(BUILD)/piuparts

# The source of the commit checked out, veltrano-<version>.tar.gz in $(BUILD) (git archive).
dist:
	bash tools/make_dist.sh $(BUILD)

# The unit tests again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
SANITIZE_BUILD ?= build-sanitize
SANITIZE_FLAGS := -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
test-sanitize:
	cmake -S . -B $(SANITIZE_BUILD) -DVELTRANO_WERROR=$(WERROR) -DVELTRANO_TERMINAL_TESTS=OFF \
	  -DVELTRANO_BROWSER_TESTS=OFF \
	  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE_FLAGS)"
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

# The unit tests, the key decoder's timings (the escape delay, on the kernel's clock) and
# the waits of a countdown again in a 32-bit build with 64-bit time and file offsets, as
# Debian's 32-bit ports build: gcc-multilib and the i386 libraries (tools/packages.sh,
# VELTRANO_32BIT_PACKAGES). The tests that run the game's clock fast are left out:
# Debian 12's libfaketime does not replace the 64-bit time calls such a build makes.
BUILD_32BIT ?= build-32bit
FLAGS_32BIT := -m32 -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64
TESTS_32BIT := ^[A-Z]|^terminal\.test_(terminal_device|terminal_output|key_storm|idle_waits)$$
test-32bit:
	cmake -S . -B $(BUILD_32BIT) -DVELTRANO_WERROR=$(WERROR) -DVELTRANO_BROWSER_TESTS=OFF -DVELTRANO_CLASS=OFF \
	  -DCMAKE_LIBRARY_ARCHITECTURE=i386-linux-gnu -DCMAKE_CXX_FLAGS="$(FLAGS_32BIT)" \
	  -DCMAKE_EXE_LINKER_FLAGS=-m32
	cmake --build $(BUILD_32BIT) -j $(JOBS) --target veltrano veltrano_tests
	ctest --test-dir $(BUILD_32BIT) --output-on-failure -j $(JOBS) -R '$(TESTS_32BIT)'

# Every fuzz target under fuzz/, built with clang and libFuzzer into $(FUZZ_BUILD),
# each run for FUZZ_SECONDS on its seed corpus.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 30
fuzz:
	fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The benchmarks of the real binary (about thirteen minutes): prints every figure beside
# its target and writes bench/RESULTS.md. Not part of `make test`.
bench:
	JOBS=$(JOBS) bench/run.sh

# Only the class of concurrent games (about six minutes: 1, 100, 1,000 and 4,000 players,
# as many as the machine's limits allow); replaces their section of bench/RESULTS.md.
bench-classroom:
	JOBS=$(JOBS) bench/run.sh --classroom

# The class server under bench/classroom's class, each N without and with the record, on
# SQLite and PostgreSQL (about a quarter of an hour); replaces its section of
# bench/RESULTS.md. Options go to bench/classroom: make bench-class-server ARGS="--typing 20".
bench-class-server:
	JOBS=$(JOBS) bench/class_server.sh $(ARGS)

# Pupils' pages at the game's pace against one class server (1,000 and 4,000); the section
# "Pupils in the browser" of bench/RESULTS.md.
bench-page-load:
	bench/page_load.sh

# The class store on a million answers, in SQLite and in PostgreSQL (a few minutes):
# report and export timed, the size a thousand answers; replaces its section of
# bench/RESULTS.md.
bench-class-store:
	JOBS=$(JOBS) bench/class_store.sh

# The browser edition: index.html, page.js, veltrano.js and veltrano.wasm in $(WEB_BUILD),
# static files to serve. `make web-run` serves them on 127.0.0.1 (PORT, or any free one).
WEB_BUILD ?= build-web
EMSCRIPTEN_ENV := NODE_PATH=$${NODE_PATH:-/usr/share/nodejs}
web:
	$(EMSCRIPTEN_ENV) emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=MinSizeRel \
	  -DVELTRANO_WERROR=$(WERROR) >/dev/null
	$(EMSCRIPTEN_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)

# The browser edition as one file for any static host: veltrano-web-<version>.zip in
# $(WEB_BUILD), the files its build installs in a folder veltrano-web-<version>/.
web-dist: web
	@$(call check_packages,python3)
	bash tools/make_web_dist.sh $(WEB_BUILD)

web-run: web
	@echo "Open the address below in a browser; Ctrl-C here stops the server."
	python3 -m http.server --bind 127.0.0.1 --directory $(WEB_BUILD) $(or $(PORT),0)

# The browser edition's benchmarks in headless chromium (about two minutes): writes
# bench/web/RESULTS.md. Not part of `make test`.
bench-web:
	bench/web/run.sh

# The game's first screen from veltrano-class serve against a plain static server, in
# headless chromium: writes bench/web/CLASS_PAGE.md. Not part of `make test`.
bench-class-page: build
	BUILD=$(BUILD) bench/web/class_page.sh

clean:
	rm -rf $(BUILD) $(PACKAGE_BUILD) $(SANITIZE_BUILD) $(BUILD_32BIT) $(WEB_BUILD)
