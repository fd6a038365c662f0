# Quick start: `make run` opens the app, `make test` runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)
# Most test cases spend their time waiting for a peer, a timer or a process,
# not computing (the whole suite uses the cores about a third of its time at
# two per core): four at once per core keeps the cores busy.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) * 4 )))
CMAKE_FLAGS ?=
SOAK_SECONDS ?= 600
# Extra ctest arguments for `make test` (e.g. TEST_ARGS='-R Visca').
TEST_ARGS ?=

.PHONY: run test bench fuzz soak deps configure build clean

deps:
	@scripts/install-deps

configure: deps
	@if [ ! -f $(BUILD)/build.ninja ]; then cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS); fi

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: configure
	cmake --build $(BUILD) -j $(JOBS) --target tavinor
	TAVINOR_SIM=1 $(BUILD)/tavinor

# Ends with one line: how many tests were skipped because they need root.
# scripts/stress-test runs it again and again on a loaded machine.
test: build
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(TEST_JOBS) --timeout 300 $(TEST_ARGS); \
	  status=$$?; cd $(CURDIR) && scripts/root-skips $(BUILD); exit $$status

bench: configure
	cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	@BUILD=$(BUILD) scripts/bench

fuzz: deps
	scripts/fuzz $(FUZZ_SECONDS)

# Endurance run of the self-test against the simulator (SOAK_SECONDS, default 600).
soak: configure
	cmake --build $(BUILD) -j $(JOBS) --target tavinor
	BUILD=$(BUILD) SOAK_SECONDS=$(SOAK_SECONDS) scripts/soak

clean:
	rm -rf $(BUILD) build-fuzz
