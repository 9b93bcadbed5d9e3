# The two commands of the README: `make run` and `make test`. Both install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || sysctl -n hw.ncpu 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test bench fuzz clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZENKARI_BUILD_APP=ON $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

run: build
	$(BUILD)/zenkari

test: build
	@scripts/run-tests $(BUILD)

bench: configure
	@cmake --build $(BUILD) -j$(JOBS) --target benchmarks
	@scripts/run-benchmarks $(BUILD)

fuzz: deps
	@cmake -S . -B $(BUILD)-fuzz -DZENKARI_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@cmake --build $(BUILD)-fuzz -j$(JOBS)

clean:
	rm -rf $(BUILD) $(BUILD)-fuzz
