# Thin driver around CMake; `make test` and `make demo` do all the set-up on a fresh machine.
BUILD ?= build
PREFIX ?= /usr/local
CMAKE_FLAGS ?=

.PHONY: all configure build test demo bench install package clean python-test

all: build

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

configure: $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD)

# Without the shared test data beside the clone the reference checks skip (under CI they fail).
test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $$(nproc)
	@[ -d ../shared/vectors ] && [ -d ../shared/compliance/streams ] && [ -d ../shared/tables ] || \
	  echo "Note: ../shared is missing, so the checks against its reference data were skipped."

# Only what the demo runs, not the test suite.
demo: configure
	cmake --build $(BUILD) --target ostrel palvo make_sample snr
	bash tools/demo.sh $(BUILD)

# Speed of both programs on a generated 60 s signal, then the component benchmarks, then the
# worker threads' speed-up on 10 minutes, then the Python package and the GStreamer decoder
# against palvo. With BASE set to another build tree (a parent to compare against), also palvo's
# paired ratios to it on 10 minutes: -R into /dev/null and into a WAVE file, on each processor
# path; and the clients' figures paired against it.
BASE ?=
bench: build
	bash tools/bench.sh $(BUILD)
	@if [ -x $(BUILD)/bench/benchmarks ]; then $(BUILD)/bench/benchmarks; fi
	bash tools/bench_threads.sh $(BUILD)
	@if [ -n "$(BASE)" ]; then for cpu in "" baseline; do \
	  echo "palvo against $(BASE), path: $${cpu:-chosen}"; \
	  OSTREL_CPU=$$cpu PROGRAMS=palvo SECONDS_OF_SIGNAL=600 RUNS=15 DECODE=-R DECODE_TO=/dev/null \
	    bash tools/bench.sh $(BASE) $(BUILD); \
	  OSTREL_CPU=$$cpu PROGRAMS=palvo SECONDS_OF_SIGNAL=600 RUNS=15 bash tools/bench.sh $(BASE) $(BUILD); \
	done; fi
	bash tools/bench_clients.sh $(BASE) $(BUILD)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian packages ostrel, libostrel1 and libostrel-dev, e.g. $(BUILD)/ostrel_1.1_amd64.deb.
package: build
	cmake --build $(BUILD) --target package

clean:
	rm -rf $(BUILD)

# The Python package (python/), as the README installs it: a venv of Debian's python3 that sees
# the system's NumPy, the package built into it against this tree's library, then its tests.
PYTHON ?= /usr/bin/python3
VENV = $(BUILD)/python-venv

python-test: build
	test -x $(VENV)/bin/python || $(PYTHON) -m venv --system-site-packages $(VENV)
	OSTREL_BUILD_DIR=$(abspath $(BUILD)) $(VENV)/bin/pip install --no-build-isolation --no-index ./python
	OSTREL_BUILD_DIR=$(abspath $(BUILD)) $(VENV)/bin/python -m pytest python/tests
