# Front door: `make run` builds the Release program (without the test suite
# or GoogleTest) and runs it on the bundled example; `make test` builds the
# program and the tests and runs the whole suite. WERROR=ON turns warnings
# into errors (CI does).
BUILD      ?= build
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_ARGS ?=
PREFIX     ?= /usr/local
WERROR     ?= OFF

.PHONY: all build build-tests run test test-sanitize test-tsan install bench bench-compare fuzz fuzz-smoke clean

all: build

# The program only.
build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DZELK_BUILD_TESTS=OFF -DZELK_WERROR=$(WERROR) $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS) --target zelk

# The program and the test suite.
build-tests:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DZELK_BUILD_TESTS=ON -DZELK_WERROR=$(WERROR) $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/zelk data/example1.fa data/example2.fa

test: build-tests
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# A sanitizer report ends the process with status 86, so that an end-to-end
# case that expects a failing run (status 1) cannot pass on a crash.
SANITIZER_ENV = ASAN_OPTIONS=exitcode=86:detect_leaks=1 LSAN_OPTIONS=exitcode=86 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:exitcode=86
test-sanitize:
	$(SANITIZER_ENV) $(MAKE) test BUILD=build-sanitize CMAKE_ARGS="-DZELK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug"

# ThreadSanitizer build of the parallel search and its tests (into build-tsan):
# the in-process scheduler tests and the -j end-to-end runs, whose binary is
# built with the sanitizer too, so a race fails the comparison.
test-tsan:
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELK_BUILD_TESTS=ON -DZELK_WERROR=$(WERROR) \
	  -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
	  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
	cmake --build build-tsan -j $(JOBS)
	TSAN_OPTIONS="halt_on_error=1 exitcode=66" ./build-tsan/zelk_tests --gtest_filter='Parallel*'

# The binary into $(PREFIX)/bin, the manual page into $(PREFIX)/share/man/man1.
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

bench:
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DZELK_BUILD_BENCH=ON -DZELK_BUILD_TESTS=OFF
	cmake --build build-bench -j $(JOBS)
	./build-bench/zelk_bench

# zelk against blastn, lastz and LAST on generated inputs (installs missing
# peers from Debian's packages); SIZE=small or SIZE=tiny for quick runs.
SIZE ?= full
bench-compare: build
	python3 bench/compare/run_compare.py --zelk $(BUILD)/zelk --size $(SIZE) --scaling --settings

# libFuzzer targets, each run for FUZZ_SECONDS (clang from Debian's packages).
FUZZ_SECONDS ?= 300
fuzz:
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELK_FUZZ=ON -DZELK_BUILD_TESTS=OFF -DCMAKE_CXX_COMPILER=clang++
	cmake --build build-fuzz -j $(JOBS)
	./fuzz/run_fuzzers.sh build-fuzz $(FUZZ_SECONDS)

fuzz-smoke:
	$(MAKE) fuzz FUZZ_SECONDS=20

clean:
	rm -rf build build-sanitize build-tsan build-bench build-fuzz
