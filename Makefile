# Two entry points: `make run` builds and starts the program, `make test` builds and runs every suite.
# Both install what is missing first (scripts/setup.sh).
BUILD ?= build
JOBS ?= $(shell nproc)
FILE ?=

.PHONY: setup dist native build run test test-unit typecheck test-web test-e2e test-window bench clean

setup:
	@scripts/setup.sh

dist: setup
	npx vite build --logLevel warn

native: dist
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
	cmake --build $(BUILD) -j $(JOBS)

build: dist native

run: build
	./$(BUILD)/scrivelle $(FILE)

test-unit: native
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

typecheck: setup
	npx vue-tsc --noEmit

test-web: setup
	npx vitest run

test-e2e: dist
	node e2e/run.mjs

test-window: build
	scripts/with-display.sh dbus-run-session -- node --test --test-concurrency=1 --test-timeout=180000 native/tests/window/

# Every suite against one build: the interface embedded in the executable is the one tested.
# Each suite has a time limit, so a hung test fails the run instead of stalling it.
test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 300
	timeout 300 npx vue-tsc --noEmit
	timeout 900 npx vitest run
	timeout 600 node e2e/run.mjs
	timeout 1200 scripts/with-display.sh dbus-run-session -- node --test --test-concurrency=1 --test-timeout=180000 native/tests/window/

bench: build
	scripts/with-display.sh node native/bench/startup.mjs
	./$(BUILD)/native/bench_write_file

clean:
	rm -rf $(BUILD) dist
