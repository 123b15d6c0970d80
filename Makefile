# The two commands of the README: `make demo` and `make check`. `make` alone
# builds; `make bench` times it beside fsck.fat. `make check` first checks
# the direction of includes between the rooms (tools/check-includes.sh). Set
# SANITIZE=0 to build the tests without the sanitizers. `make check` runs the
# tests in a random order, so that tests sharing a file show it;
# CHECK_REPEAT=N runs each up to N times.
BUILD    ?= build
SANITIZE ?= 1
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
# Runs of each test in `make check`, ended by the first failure.
CHECK_REPEAT ?= 1
# Extra machine options for the demo run, e.g. DEMO_ARGS="--scale 1".
DEMO_ARGS ?=
# `make install`: where the program goes (PREFIX) and a staging root for
# packaging (DESTDIR).
PREFIX  ?= /usr/local
DESTDIR ?=

# `make fuzz`: seconds each harness runs.
FUZZ_SECONDS ?= 60

.PHONY: all build deps demo check bench fuzz clean install uninstall

all: build

deps:
	@sh tools/setup-deps.sh

build:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

$(BUILD)-check/CMakeCache.txt:
	@cmake -S . -B $(BUILD)-check -DCMAKE_BUILD_TYPE=Debug -DTOV_SANITIZE=$(if $(filter 1,$(SANITIZE)),ON,OFF) >/dev/null

check: deps $(BUILD)-check/CMakeCache.txt
	@sh tools/check-includes.sh
	@cmake --build $(BUILD)-check -j $(JOBS)
	@cd $(BUILD)-check && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) --schedule-random --repeat until-fail:$(CHECK_REPEAT)

# The libFuzzer harnesses of fuzz/ (clang-14), built into $(BUILD)-fuzz and
# run for FUZZ_SECONDS each; findings go to $(BUILD)-fuzz/fuzz-findings/.
fuzz:
	@sh tools/setup-deps.sh fuzz
	@cmake -S . -B $(BUILD)-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOV_FUZZ=ON \
	  -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
	@cmake --build $(BUILD)-fuzz -j $(JOBS) --target tov_fuzzers
	@bash fuzz/run_fuzzers.sh $(BUILD)-fuzz $(FUZZ_SECONDS)

# Only what the demo needs: the program, its data files and the disk builder
# (the tests are built by `make` and `make check`).
demo: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target tov tov_data make-demo-disk
	@$(BUILD)/tools/make-demo-disk $(BUILD)/demo.img
	@mkdir -p $(BUILD)/demo-floppy
	@echo "Starting tov on the demo disk $(BUILD)/demo.img (a copy; your disks are not touched)"
	@# Statuses 1 (repairs written, or damage left) and 2 (a drive not examined) are outcomes, not failures.
	@$(BUILD)/tov --data $(BUILD)/data --floppy $(BUILD)/demo-floppy --disk $(BUILD)/demo.img $(DEMO_ARGS); \
	  status=$$?; [ $$status -le 2 ] || exit $$status

# Timing runs beside fsck.fat (a few minutes; not part of check).
BENCH_ARGS ?=
bench: deps build
	@python3 tools/bench/bench.py $(BUILD) $(BENCH_ARGS)

# Installs from an existing build tree as it is configured, else from a new
# release build; only what is installed is built. The installed program is
# stripped; the one in the build tree keeps its debug information.
install:
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target tov tov_data
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

# Removes what the last install from this build tree put in place: the
# files its manifest lists (its last line has no line break), under the
# same DESTDIR as the install, then tov's own folders (share/tov,
# share/doc/tov) when that leaves them empty; no other folder.
uninstall:
	@test -f $(BUILD)/install_manifest.txt || { echo "nothing installed from $(BUILD)"; exit 1; }
	@while IFS= read -r f || [ -n "$$f" ]; do rm -f "$(DESTDIR)$$f"; done <$(BUILD)/install_manifest.txt
	@while IFS= read -r f || [ -n "$$f" ]; do d=$$(dirname "$(DESTDIR)$$f"); \
	  if [ "$${d##*/}" = tov ]; then rmdir "$$d" 2>/dev/null || true; fi; done <$(BUILD)/install_manifest.txt
	@rm -f $(BUILD)/install_manifest.txt

clean:
	rm -rf $(BUILD) $(BUILD)-check $(BUILD)-fuzz
