# make run     - installs what is missing, builds the program, and starts Tovaro in $(DATA)
# make test    - installs what is missing, builds, and runs every test
# make install - installs Tovaro under $(PREFIX) (through sudo when that is not writable)
# make deb     - builds the Debian package $(BUILD)/tovaro_<version>_<arch>.deb
# make format, make format-check - formats the sources, or lists those not formatted
BUILD    ?= build
ASAN     ?= build-asan
DATA     ?= $(HOME)/Tovaro
JOBS     ?= $(shell nproc)
PREFIX   ?= /usr/local


.PHONY: run test deps build program install deb build-asan test-asan bench format format-check clean

run: program
	mkdir -p "$(DATA)"
	cd "$(DATA)" && "$(CURDIR)/$(BUILD)/tovaro"

deps:
	@bash scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVARO_WERROR=ON

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# The program alone, without the tests and benchmarks.
program: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target tovaro

# DESTDIR, when set, is put before the prefix.
install: program
	@if mkdir -p "$(DESTDIR)$(PREFIX)" 2>/dev/null && [ -w "$(DESTDIR)$(PREFIX)" ]; then \
	    cmake --install $(BUILD) --prefix "$(PREFIX)"; \
	else \
	    sudo env DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"; \
	fi

deb: program
	cd $(BUILD) && cpack -G DEB

$(ASAN)/build.ninja:
	cmake -S . -B $(ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOVARO_SANITIZE=ON -DTOVARO_BENCHMARKS=OFF -DTOVARO_WERROR=ON

build-asan: deps $(ASAN)/build.ninja
	cmake --build $(ASAN) -j $(JOBS)

# Qt keeps some allocations until exit by design, so leaks are not reported.
test-asan: build-asan
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
	    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	    ctest --output-on-failure -j $(JOBS)

# The sanitizer run goes first so that CTest's summary of the plain run ends the output.
test: test-asan build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	$(BUILD)/bench/tovaro_bench
	$(BUILD)/bench/tovaro_bench_lookup
	$(BUILD)/bench/tovaro_bench_record_window
	$(BUILD)/bench/tovaro_bench_browse
	$(BUILD)/bench/tovaro_bench_exit
	$(BUILD)/bench/tovaro_bench_import_export
	$(BUILD)/bench/tovaro_bench_exchange_csv
	$(BUILD)/bench/tovaro_bench_exchange
	bash bench/measure.sh 100000 $(BUILD)

format: deps
	find src tests bench \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format -i

# Fails and lists the sources that `make format` would change.
format-check: deps
	@bash scripts/check-format

clean:
	rm -rf $(BUILD) $(ASAN)
