# The two commands: `make run` plays the game, `make test` runs every test.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
WERROR := $(if $(CI),ON,OFF)

.PHONY: all build run test configure clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DVELTRANO_WERROR=$(WERROR)

configure: $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@$(BUILD)/veltrano

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
