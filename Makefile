# make          builds everything into build/
# make test     builds and runs every test
# make bench    builds and runs the benchmarks
# make install  installs btrun, the SDK and the tool under PREFIX
BUILD  ?= build
PREFIX ?= /usr/local
JOBS   ?= $(shell nproc)

.PHONY: all test bench install deps
all: deps $(BUILD)/CMakeCache.txt
	@cmake --build $(BUILD) -j $(JOBS)

$(BUILD)/CMakeCache.txt:
	@cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null

test: all
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: all
	@cmake --build $(BUILD) --target bench

install: all
	@cmake --install $(BUILD) --prefix $(PREFIX)

deps:
	@scripts/setup-deps
