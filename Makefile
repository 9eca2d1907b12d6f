# make run   installs what is missing, builds the program, starts Kalvorine
# make test  installs what is missing, builds everything, runs every test
BUILD ?= build
JOBS  ?= $(shell nproc)

.PHONY: all deps program build run test bench clean

all: build

deps:
	@scripts/install-deps.sh

# Configured only once the packages are there, also under make -j.
$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja

# The program alone: the tests, benchmarks and their helpers wait for make test.
program: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) --target kalvorine -j $(JOBS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: program
	$(BUILD)/kalvorine

test: build
	scripts/test-session.sh ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: build
	scripts/run-benchmarks.sh $(BUILD)

clean:
	rm -rf $(BUILD)
