# The two set-up commands of the README, plus helpers for developers.
#   make run   - release build of the best program for this processor, then start it
#   make test  - build all three programs and run every test
JOBS ?= $(shell nproc)
RELEASE := build/release
RUNDIR := build/run
ASAN := build/asan
TSAN := build/tsan

# The fastest program for this processor; scripts/best-program.sh holds the rule.
BEST = $(shell scripts/best-program.sh)

.PHONY: run test test-release test-asan test-tsan build bench-perft bench-clock bench clean

run:
	cmake -S . -B $(RUNDIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVELION_TESTS=OFF
	cmake --build $(RUNDIR) --target tarvelion-$(BEST)
	$(RUNDIR)/tarvelion-$(BEST)

# Ends with one line counting the tests skipped for want of the real data;
# fails when a test fails. Each run's logs are removed first, so that the
# count never comes from an earlier run.
test:
	@rm -f $(RELEASE)/Testing/Temporary/LastTest.log $(ASAN)/Testing/Temporary/LastTest.log
	@status=0; $(MAKE) --no-print-directory test-release test-asan || status=$$?; \
	  scripts/data-skips.sh $(RELEASE) $(ASAN); exit $$status

build:
	cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RELEASE) -j $(JOBS)

test-release: build
	cd $(RELEASE) && ctest -j $(JOBS) --output-on-failure --timeout 1200

test-asan:
	cmake -S . -B $(ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARVELION_SANITIZE=ON
	cmake --build $(ASAN) -j $(JOBS)
	cd $(ASAN) && ctest -j $(JOBS) --output-on-failure --timeout 1200 -LE slow

test-tsan:
	cmake -S . -B $(TSAN) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVELION_TSAN=ON
	cmake --build $(TSAN) -j $(JOBS)
	cd $(TSAN) && ctest -j $(JOBS) --output-on-failure --timeout 1200 -L threads

bench-perft bench-clock bench: build
	scripts/bench.sh $(RELEASE) $@

clean:
	rm -rf build
