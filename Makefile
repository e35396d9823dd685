# make run            - install what is missing, build, run the main job on the sample data
# make test           - the same set-up, then every test
# make test-sanitize  - every test again, built with AddressSanitizer and UBSan
#                       (in build-sanitize/, optimised lightly, benchmarks left out)
# CMAKE_ARGS adds options to the build's configuration (CI: -DCONFIGURE_WERROR=ON).
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
JOBS ?= 2
CMAKE_ARGS ?=

.PHONY: all deps build run test build-sanitize test-sanitize bench clean

all: build

deps:
	bash scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)
	cmake --build $(BUILD) -j$(JOBS)

run: build
	cd $(BUILD) && ./configure -a $(CURDIR)/scripts/configure-field.tcl -plot sample_configuration.png \
	    $(CURDIR)/data/fields/kestrel_sample.fld sample_configuration.cask

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

# Leaks are not looked for: Tcl, Tk and X keep their allocations to the end
# of the process by design.  Any other finding fails the test that hit it.
build-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
	      -DCONFIGURE_SANITIZE=ON -DCONFIGURE_BENCH=OFF $(CMAKE_ARGS)
	cmake --build $(SANITIZE_BUILD) -j$(JOBS)

test-sanitize: build-sanitize
	cd $(SANITIZE_BUILD) && \
	  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:strict_string_checks=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j$(JOBS)

bench: build
	@for b in $(BUILD)/bench/*_bench; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
