# Two commands set everything up: `make test` and `make run`.
# Missing Debian packages are installed on the way (as root, or through sudo).

# What building and running the game and its device chooser need (`make run`, `make pellicor`): the
# compiler and build tools, the libraries, the fonts, the GL drivers and the programs that write the
# demo set's sounds and movie.
RUN_PACKAGES  := cmake ninja-build g++ ccache libsdl2-dev libfreetype-dev libfontconfig-dev fonts-liberation \
                 libavformat-dev libavcodec-dev libavutil-dev ffmpeg sox espeak-ng libgtk-3-dev libx11-dev \
                 libgl-dev libegl-dev libopengl-dev libgl1-mesa-dri libegl-mesa0
# What the tests, the benchmarks and the checks need besides (`make test` and the other targets).
TEST_PACKAGES := clang clang-format lld googletest libgtest-dev libgmock-dev libbenchmark-dev imagemagick \
                 xvfb xauth xdotool x11-utils python3
JOBS     := $(shell nproc 2>/dev/null || echo 2)

# intercept_tls_get_addr=0: the leak checker keeps a record of each thread's blocks of thread-local
# storage for libraries loaded at run time (the OpenGL driver's compiler has one), guessing their
# bounds from a layout the C library no longer uses. It finds none, except when a block happens to
# start 16 bytes into a page: then it reads the allocator's header before the block as the bounds
# and the check at exit crashes on wild memory (about 1 run in 100 of the OpenGL tests). The
# loader's own heap blocks, these among them, are followed as roots all the same.
SAN_ENV  := ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:intercept_tls_get_addr=0 \
            UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
FUZZ_SECONDS ?= 60
# Light optimisation and line tables keep the sanitizer build quick on a small CI machine.
TEST_OPT := -O1 -g1 -DNDEBUG
# The test build: warnings are errors, the standard and GoogleTest headers are precompiled and
# the game, tools and test programs are compiled in batches of files, and lld links them.
# FORMAT_CHECK=OFF leaves out the .clang-format check.
FORMAT_CHECK ?= ON
TEST_BUILD := -DQUENDRIL_WERROR=ON -DQUENDRIL_PCH=ON -DQUENDRIL_UNITY=ON -DQUENDRIL_FORMAT_CHECK=$(FORMAT_CHECK) \
              -DQUENDRIL_LINKER=lld
CCACHE   := $(if $(shell command -v ccache 2>/dev/null),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache,)

.PHONY: all deps deps-run data player-data test test-clang format run pellicor bench fuzz clean

all: test

# Installs the Debian packages of the list that are missing.
define install_missing
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  if [ "$$(id -u)" = 0 ]; then SUDO=""; else SUDO="sudo"; fi; \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq --no-install-recommends $$missing; \
	fi
endef

deps-run:
	$(call install_missing,$(RUN_PACKAGES))

deps:
	$(call install_missing,$(RUN_PACKAGES) $(TEST_PACKAGES))

# The demo data set in build/data: the writers of tools/ are built without sanitizers in
# build/tools, and the set is written again only when data/, tools/ or the driver changed. Files a
# game run left there (settings, log, saves) are kept across a rewrite.
DATA_TOOL  := build/tools/tools/make_demo_data
DATA_STAMP := build/data.stamp

data: deps-run
	cmake -S . -B build/tools -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRIL_SANITIZE=OFF -DQUENDRIL_TESTS=OFF \
	  $(if $(shell command -v ccache 2>/dev/null),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache,)
	cmake --build build/tools -j $(JOBS) --target make_demo_data
	@$(MAKE) --no-print-directory $(DATA_STAMP)

$(DATA_STAMP): $(DATA_TOOL) $(shell find data tools -type f 2>/dev/null)
	rm -rf build/data.new
	$(DATA_TOOL) data build/data.new
	@for kept in Quendril.ini Debug.txt save; do \
	  if [ -e build/data/$$kept ]; then rm -rf build/data.new/$$kept; mv build/data/$$kept build/data.new/$$kept; fi; \
	done
	rm -rf build/data
	mv build/data.new build/data
	touch $@

test: deps
	cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENDRIL_SANITIZE=ON \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$(TEST_OPT)" $(TEST_BUILD) $(CCACHE)
	cmake --build build/test -j $(JOBS)
	cd build/test && $(SAN_ENV) QUENDRIL_HEADLESS=1 ctest --output-on-failure -j $(JOBS) --timeout 300

# The same tests built with clang, each file on its own (no batches, no precompiled headers), in
# build/clang.
test-clang: deps
	cmake -S . -B build/clang -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENDRIL_SANITIZE=ON \
	  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$(TEST_OPT)" -DQUENDRIL_WERROR=ON $(CCACHE)
	cmake --build build/clang -j $(JOBS)
	cd build/clang && $(SAN_ENV) QUENDRIL_HEADLESS=1 ctest --output-on-failure -j $(JOBS) --timeout 300

# Rewrites every tracked C++ file as .clang-format says; tools/check_format.sh lists the ones
# that differ.
format: deps
	tools/check_format.sh --fix

# The player's folder, where the game runs: $XDG_DATA_HOME/quendril, else ~/.local/share/quendril.
# Outside build/, so that `make clean` keeps the player's campaigns, settings and log. A shell line
# that sets d to it.
PLAYER_DIR := d="$${XDG_DATA_HOME:-}"; case "$$d" in /*) ;; *) d="$$HOME/.local/share" ;; esac; d="$$d/quendril"

# The demo set of build/data copied into the player's folder when the set is newer than the copy (or
# there is none). What the player has there besides the set's own files and folders is kept: the
# settings, the log, the campaigns of save/, the screenshots.
player-data: data
	@$(PLAYER_DIR); \
	if [ ! -e "$$d/.demo-set" ] || [ $(DATA_STAMP) -nt "$$d/.demo-set" ]; then \
	  echo "Writing the demo data set into $$d"; \
	  mkdir -p "$$(dirname "$$d")" && rm -rf "$$d.new" && cp -a build/data "$$d.new" || exit 1; \
	  if [ -d "$$d" ]; then \
	    for entry in "$$d"/* "$$d"/.[!.]*; do \
	      [ -e "$$entry" ] || continue; name=$$(basename "$$entry"); \
	      if [ "$$name" = save ] || { [ ! -e "build/data/$$name" ] && [ "$$name" != .demo-set ]; }; then \
	        rm -rf "$$d.new/$$name"; mv "$$entry" "$$d.new/$$name" || exit 1; \
	      fi; \
	    done; \
	  fi; \
	  rm -rf "$$d" && mv "$$d.new" "$$d" && touch "$$d/.demo-set"; \
	fi

# The game without sanitizers, run in the player's folder (its Debug.txt, Quendril.ini and save
# folder land there); ARGS are its start words, for example ARGS="window gogogo kazfile=valley.KAZ".
# Headless with QUENDRIL_HEADLESS=1 or without a display; QUENDRIL_HEADLESS_FRAMES=N quits after N
# frames.
run: deps-run player-data
	cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRIL_SANITIZE=OFF -DQUENDRIL_TESTS=OFF \
	  $(if $(shell command -v ccache 2>/dev/null),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache,)
	cmake --build build/run -j $(JOBS) --target Quendril
	@$(PLAYER_DIR); echo "Quendril runs in $$d"; cd "$$d" && "$(CURDIR)/build/run/Quendril" $(ARGS)

# The device chooser, run in the player's folder beside the game's Quendril.ini (unless the key file
# ~/.config/Quendril/Registry.ini names another folder); the game reads what it writes.
pellicor: deps-run
	cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRIL_SANITIZE=OFF -DQUENDRIL_TESTS=OFF \
	  $(if $(shell command -v ccache 2>/dev/null),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache,)
	cmake --build build/run -j $(JOBS) --target Pellicor
	@$(PLAYER_DIR); mkdir -p "$$d" && cd "$$d" && "$(CURDIR)/build/run/Pellicor"

bench: deps
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRIL_BENCH=ON \
	  $(if $(shell command -v ccache 2>/dev/null),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache,)
	cmake --build build/bench -j $(JOBS) --target quendril_bench
	build/bench/bench/quendril_bench

# Runs every libFuzzer harness for FUZZ_SECONDS each (clang, ASan + UBSan), seeded with the
# matching files of the demo data set.
fuzz: deps data
	cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENDRIL_FUZZ=ON \
	  -DCMAKE_CXX_COMPILER=clang++ \
	  $(if $(shell command -v ccache 2>/dev/null),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache,)
	cmake --build build/fuzz -j $(JOBS)
	@# Seeds from the demo data set: each harness that reads whole files gets the matching ones.
	@if [ -d build/data ]; then \
	  for seed in bmp_image:*.bmp tga_image:*.tga rsb_image:*.rsb kit_file:*.kit kit_index:*.rsc \
	              material_file:*.cxp mission_description:*.idx scenario_list:*.mis huffman_decode:*.tgz \
	              screen_quotes:ScreenQuotes.txt language_list:languages.dir resource_list:resourcefiles.txt \
	              string_table:MiscText.txt wave_file:*.wav bitmap_font:*.bmp; do \
	    name=$${seed%%:*}; mkdir -p build/fuzz/corpus/$$name; \
	    find build/data -type f -iname "$${seed#*:}" -size -2M -exec cp {} build/fuzz/corpus/$$name/ \; ; \
	  done; \
	  mkdir -p build/fuzz/corpus/mission_brief build/fuzz/corpus/screen_description; \
	  cp build/data/text/English/MissionBrief/* build/fuzz/corpus/mission_brief/; \
	  for f in $$(tr -d '\r' < build/data/resourcefiles.txt); do cp build/data/$$f build/fuzz/corpus/screen_description/; done; \
	fi
	@# Absolute folders: a harness that makes a folder of its own its working one still finds them.
	@for h in build/fuzz/fuzz/fuzz_*; do \
	  name=$$(basename $$h); name=$${name#fuzz_}; mkdir -p build/fuzz/corpus/$$name; \
	  echo "== $$name"; \
	  $$h -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 $(CURDIR)/build/fuzz/corpus/$$name $(CURDIR)/fuzz/corpus/$$name || exit 1; \
	done

clean:
	rm -rf build
