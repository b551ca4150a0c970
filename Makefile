# The two commands a person needs: `make run` and `make test`. Both set the machine up first.
PRESET ?= $(if $(CI),ci,default)
BUILD_DIR := build
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test bench check-includes sanitize tsan clean format

deps:
	@bash scripts/setup.sh

configure: deps
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@bash scripts/run.sh $(BUILD_DIR)

# Prints the build and test wall time and the ten slowest tests at the end (scripts/ci-time.sh).
test: configure
	@bash scripts/ci-time.sh $(BUILD_DIR) $(PRESET) $(JOBS)

bench: build
	@JOBS=$(JOBS) bash scripts/bench.sh $(BUILD_DIR)

# Developer extras, each in its own build folder (docs/development.md).
# Compiles the C++ files changed since SINCE (a commit, or "all") each on its own: the batched
# builds above would not notice a file that forgets an include.
SINCE ?= HEAD
check-includes: deps
	@cmake --preset includes >/dev/null
	@python3 scripts/check-includes.py build-includes $(SINCE) $(JOBS)

sanitize: deps
	@cmake --preset sanitize >/dev/null
	@cmake --build --preset sanitize -j $(JOBS)
	@ctest --preset sanitize -j $(JOBS) --timeout 1800
	@ctest --preset sanitize-alone --timeout 1800

tsan: deps
	@cmake --preset tsan >/dev/null
	@cmake --build --preset tsan -j $(JOBS)
	@ctest --preset tsan -j $(JOBS) --timeout 1800
	@ctest --preset tsan-alone --timeout 1800

clean:
	@rm -rf $(BUILD_DIR) build-sanitize build-tsan build-includes

# Formats every C++ source and header with the project's .clang-format, and the pages with Prettier.
format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i
	@cd ui && npm run --silent format
