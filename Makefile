# The commands a user types.  Every target installs what it needs first.
BUILD      ?= build
TEST_BUILD ?= build-asan
JOBS       := $(shell nproc)
GENERATOR  := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: all deps build demo docs test bench fuzz fuzz-run format clean

all: build

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j$(JOBS)

# Only what the demo needs: the run-time, the assembler, the binder and the
# demo's own generator.
demo: deps
	cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j$(JOBS) --target ryx_demo
	scripts/run-demo $(BUILD)

test: deps
	cmake -S . -B $(TEST_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRYX_SANITIZE=ON -DRYX_BENCH=OFF
	cmake --build $(TEST_BUILD) -j$(JOBS)
	cd $(TEST_BUILD) && ctest -j$(JOBS) --output-on-failure
	# Every case again on sdl12-compat, the SDL 1.2 of current systems (the
	# 1.2 interface over SDL 2), unpacked by install-deps.
	scripts/sdl12-compat-pass $(TEST_BUILD)
	# The end-to-end cases again on the release build, as players run it: the
	# kernel's walls stand only there.
	cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j$(JOBS)
	cd $(BUILD) && ctest -j$(JOBS) --output-on-failure -R '^e2e[.]'

# Rewrites the generated reference pages of docs/ from the tables.
docs: build
	cmake --build $(BUILD) --target update_docs

bench: build
	scripts/run-bench $(BUILD)

fuzz: deps
	cmake -S . -B build-fuzz $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DRYX_FUZZ=ON -DRYX_TESTS=OFF -DRYX_BENCH=OFF
	cmake --build build-fuzz -j$(JOBS)

# Every fuzz target for FUZZ_SECONDS (default 60) each; prints a table.
FUZZ_SECONDS ?= 60
fuzz-run: fuzz
	scripts/fuzz-run $(FUZZ_SECONDS)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(TEST_BUILD) build-fuzz
