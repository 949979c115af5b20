# Thin wrapper over CMake. `make run` builds an optimised server and runs it on the bundled
# data; `make test` builds with sanitizers and runs every test.
BUILD ?= build
JOBS  ?= $(shell nproc)
ARGS  ?=

.PHONY: run server test bench fuzz format clean deps

deps:
	@scripts/install-deps

server: deps
	@cmake -S . -B $(BUILD)/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOVRIK_TESTS=OFF >/dev/null
	@cmake --build $(BUILD)/release --target tovsrv tovquery -j $(JOBS)

run: server
	$(BUILD)/release/bin/tovsrv $(ARGS)

# Sanitizers want little optimisation; line tables are all their reports need, and full debug
# information would make the build several times slower.
SANITIZE_FLAGS := -O1 -g1 -DNDEBUG

test: deps
	@cmake -S . -B $(BUILD)/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVRIK_SANITIZE=ON \
	  -DCMAKE_C_FLAGS_RELWITHDEBINFO="$(SANITIZE_FLAGS)" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$(SANITIZE_FLAGS)" >/dev/null
	@cmake --build $(BUILD)/asan -j $(JOBS)
	@cd $(BUILD)/asan && ctest --output-on-failure -j $(JOBS)

bench: deps
	@cmake -S . -B $(BUILD)/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOVRIK_TESTS=OFF -DTOVRIK_BENCH=ON >/dev/null
	@cmake --build $(BUILD)/bench -j $(JOBS)
	$(BUILD)/bench/bin/benchmarks $(ARGS)

# Each fuzz target runs for FUZZ_SECONDS on its own corpus directory, starting from the seeds
# in tests/fuzz/seeds/TARGET when there are any.
FUZZ_SECONDS ?= 60
fuzz: deps
	@cmake -S . -B $(BUILD)/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DTOVRIK_TESTS=OFF -DTOVRIK_FUZZ=ON >/dev/null
	@cmake --build $(BUILD)/fuzz -j $(JOBS)
	@for target in $(BUILD)/fuzz/bin/*_fuzz; do \
	  name=$$(basename $$target); mkdir -p $(BUILD)/fuzz/corpus/$$name; \
	  echo "== $$name"; \
	  seeds=$$(test -d tests/fuzz/seeds/$$name && echo tests/fuzz/seeds/$$name); \
	  $$target -max_total_time=$(FUZZ_SECONDS) -close_fd_mask=1 -print_final_stats=1 $(BUILD)/fuzz/corpus/$$name $$seeds || exit 1; \
	done

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD)
