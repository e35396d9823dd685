# make run   - install what is missing, build, run the main job on the sample data
# make test  - the same set-up, then every test
BUILD ?= build
JOBS ?= 2

.PHONY: all deps build run test bench clean

all: build

deps:
	bash scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS)

run: build
	cd $(BUILD) && ./configure -a $(CURDIR)/scripts/main-job.tcl

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

bench: build
	@for b in $(BUILD)/bench/*_bench; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD)
