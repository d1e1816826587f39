# The one entry point: `make test`, `make run`. Missing Debian packages are installed first.
#   make test                          build and run every test
#   make test SANITIZE=address,undefined   the same under sanitizers, in its own build folder
#   make run                           build and start Tarnwick
#   make play FILE=clip.mp4            build and start Corvella on the file (without FILE: Open)
#   make demo                          the fake site with a few videos, and Tarnwick reaching it
#   make fuzz                          the fuzz targets, with clang under libFuzzer and sanitizers
#   make fuzz-run FUZZ_SECONDS=600     runs each of them that long, FUZZ_JOBS (4) at a time
comma := ,
SANITIZE ?=
ifeq ($(SANITIZE),)
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
else
BUILD ?= build-$(subst $(comma),-,$(SANITIZE))
BUILD_TYPE ?= Debug
endif
TSAN_BUILD ?= build-thread
JOBS ?= $(shell nproc)
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 600
FUZZ_JOBS ?= 4
CMAKE_FLAGS = -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DTW_WERROR=ON

.PHONY: all deps build test test-tsan run play demo fuzz fuzz-run format clean

all: build

deps:
	@tools/install-deps.sh

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DTW_SANITIZE=$(SANITIZE)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# The threaded tests under ThreadSanitizer, then the full suite (its summary closes the output).
test: build
ifeq ($(SANITIZE),)
	$(MAKE) --no-print-directory test-tsan
endif
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600

test-tsan: deps
	@[ -f $(TSAN_BUILD)/build.ninja ] || cmake -S . -B $(TSAN_BUILD) -G Ninja \
	    -DCMAKE_BUILD_TYPE=Debug -DTW_WERROR=ON -DTW_SANITIZE=thread -DTW_TSAN_ONLY=ON
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target threaded_tests
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	    ctest --test-dir $(TSAN_BUILD) -L threads --output-on-failure -j $(JOBS) --timeout 600

run: build
	exec $(BUILD)/downloader/tarnwick

play: build
	exec $(BUILD)/downloader/corvella $(if $(FILE),"$(FILE)")

demo: build
	tools/demo.sh $(BUILD)

fuzz: deps
	@tools/install-deps.sh tools/fuzz-packages.txt
	@[ -f $(FUZZ_BUILD)/build.ninja ] || CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_BUILD) \
	    -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTW_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets

fuzz-run: fuzz
	tools/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS)

format:
	git ls-files '*.h' '*.cpp' | xargs -r clang-format -i

clean:
	rm -rf build build-*
