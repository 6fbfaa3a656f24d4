#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests
build=${BUILD_DIR:-build/test}
# The benchmarks are for release builds (see the README); the checked builds compile the libraries'
# and the tests' sources a few to a unit (KOVO_UNITY), which parses their shared headers once.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVO_SANITIZE=ON -DKOVO_BUILD_TESTS=ON \
      -DKOVO_BUILD_BENCH=OFF -DKOVO_UNITY=ON
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The tests run side by side on every core: one rasterizer thread of the software renderer per
# process costs less processor time than one per core, and draws the same pixels.
export LP_NUM_THREADS=${LP_NUM_THREADS:-1}

logs=$(mktemp -d)
side_pid=
run_path_pid=
# Stops a process and everything it started.
kill_tree() {
  local child
  for child in $(pgrep -P "$1" 2>/dev/null); do kill_tree "$child"; done
  kill "$1" 2>/dev/null || true
}
# A step that fails before the side checks and the run-path cases are waited for takes them down
# with it.
trap '[ -z "$side_pid" ] || kill_tree "$side_pid"; [ -z "$run_path_pid" ] || kill_tree "$run_path_pid"; rm -rf "$logs"' EXIT

# The lock-free string look-up, the sharded allocation tracker, the shared zip mapping, the file
# writer behind the settings and tracking saves, the audio
# engine's locks, threads, file system and output driver, the content-pack manager's download worker,
# the garage's preload jobs, the HTTP task layer's threads, handles and transfers, the social-network
# layer's web request runner, the online client's workers and the save manager's state lock and
# cloud threads are also run under ThreadSanitizer (KOVO_TSAN): a build of just those
# libraries and their thread tests.
# The fuzz targets are libFuzzer binaries built with clang, one per reader of outside data; each
# gets a short bounded run (scripts/run-fuzz.sh), for which they are built unoptimised (a third less
# compiling). Longer fuzzing is done by hand with the same script on an optimised fuzz build.
# Both builds run at the lowest priority beside the checked build and CTest, on the cores those
# leave idle (links, tests waiting on their threads); their tests run at the normal priority as
# soon as they are built. What they print is shown at the end.
tsan=${TSAN_BUILD_DIR:-build/tsan}
fuzz=${FUZZ_BUILD_DIR:-build/fuzz}
side_jobs=$((($(nproc) + 1) / 2))
tsan_pids=()
tsan_names=()
tsan_run() {
  local name
  name=$(basename "$1")
  TSAN_OPTIONS=halt_on_error=1 "$@" >"$logs/$name.log" 2>&1 &
  tsan_pids+=($!)
  tsan_names+=("$name")
}
side_checks() {
  nice -n 19 cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVO_BUILD_TESTS=ON -DKOVO_BUILD_BENCH=OFF \
        -DKOVO_TSAN=ON -DKOVO_UNITY=ON >/dev/null
  nice -n 19 cmake --build "$tsan" -j "$side_jobs" --target engine_core_tests engine_stream_tests wux_tests wux_hq_reverb_tests wux_vehicle_sounds_tests \
        game_dlc_tests game_cars_tests zkwebtools_tests ostrum_tests zkotv3_tests zksociallib_tests savemanager_tests \
        game_online_tests social_framework_tests gameoptions_tests promo_tests game_profile_tests bundle_tests \
          >"$logs/tsan-build.log" 2>&1 || { echo "The thread-checked build failed:"; cat "$logs/tsan-build.log"; return 1; }
  # The thread tests run side by side (most of their time is spent waiting on their threads); each
  # one's output is shown when it fails.
  tsan_run "$tsan/engine/core/engine_core_tests" \
    --gtest_filter='StringPoolThreads.*:StringPool.Concurrent*:MemTracking.Concurrent*:MemTracking.BlocksFreedOnAnother*:MemTracking.TagStacksArePerThread'
  tsan_run "$tsan/engine/stream/engine_stream_tests" \
    --gtest_filter='ZipPackageThreads.*:ZipPackage.FirstOpensFromManyThreads:StreamMgrTest.SearchesWhilePackagesAreAdded:BackgroundFileWriterTest.*'
  tsan_run "$tsan/libs/wux1.1/src/wux_tests" \
    --gtest_filter='WuxConcurrency*:WuxCFileStream.FirstCursors*:WuxRWLock*:WuxMutex*:WuxThread*:WuxProbe*:WuxDriverThreads*:WuxNativeMusic.TwoCursorsMixOnTwoThreadsAtOnce'
  tsan_run "$tsan/libs/wux1.1/Plugins/hq_reverb/wux_hq_reverb_tests" --gtest_filter='HqReverbThreads*'
  tsan_run "$tsan/libs/wux1.1/Plugins/VehicleSounds/wux_vehicle_sounds_tests" \
    --gtest_filter='VehicleSoundsThreads*'
  tsan_run "$tsan/game/dlc/game_dlc_tests" --gtest_filter='DlcTest.*'
  # The LZMA and lzip decoder that one unpack hands to the next, taken by unpacks on four threads.
  tsan_run "$tsan/bundle/bundle_tests" --gtest_filter='PackedBlobLzmaDecoderTest.*'
  tsan_run "$tsan/game/cars/game_cars_tests" --gtest_filter='GarageThreads.*'
  # The profile's save writer: content handed over on the game thread, written on the writer's.
  tsan_run "$tsan/game/profile/game_profile_tests" --gtest_filter='ProfileFrameSaves.*'
  # The online layer: its task pool (workers submitting while the game thread updates, shutdown and
  # callbacks removed while jobs run) and everything that runs its jobs there: the whole binary.
  tsan_run "$tsan/game/online/game_online_tests"
  # Every test of the HTTP task layer runs its transfers on worker threads: the whole binary.
  tsan_run "$tsan/libs/zkwebtools/zkwebtools_tests"
  # The online client's request objects, worker pools, global device id and campaign manager (configurations
  # applied on a worker while the game thread triggers and executes) under concurrent use.
  tsan_run "$tsan/libs/ostrum/source/ostrum_tests" \
    --gtest_filter='Pool.*:OstrumRequestCopies.*:CrmConcurrency.*:StartUp.Queued*:*GlobalDeviceIdThreads*:Client.ShutdownWhile*:Client.JobCancelled*:AuthClient.AuthorizingInvalidating*:AuthClient.EightThreads*:AuthClient.CancelAll*:TolvekLayer.InvalidateWhile*:Social.FourThreads*:Social.CancelBefore*'
  # The social-network layer's web request runner, and the Twitter and VK calls through it: their
  # transfers run on the HTTP task layer's threads; the address book's access answer and GameKit's
  # match answers come from their own threads while the game thread pumps.
  tsan_run "$tsan/libs/zksociallib_development/zksociallib_tests" \
    --gtest_filter='ZKWTManagerTest.*:GameCenterTest.Concurrent*:VkService*:TwitterService*:TwitterClient*:NumberPhonebookTest.*:GCEncodingTest.*:KakaoTest.*'
  # The social framework's cache runner thread (handles copied across threads while it works) and its
  # download channels' transfers.
  tsan_run "$tsan/social_framework/social_framework_tests" \
    --gtest_filter='CacheRunner.*:DownloadServiceTest.*:DownloadablesTest.*:InboxStreamHandOff.*-CacheRunner.KilledWrites*'
  # The tracking library's event pool, log lines, anonymous-identifier cache and its manager (game
  # thread, event loop, online-client answers and direct stores at once, failing commits and the game's
  # online client) from several threads; its HTTP poster and sender with the network workers, the
  # event loop and the game thread at once; its inspection port with inspectors coming and going; its
  # stops amid millisecond ticks.
  tsan_run "$tsan/libs/zkotv3/src/zkotv3_tests" \
    --gtest_filter='EventTest.PoolHandsOutAndTakesBackFromManyThreads:LogTest.LinesOfManyThreadsStayWhole:PortingTest.ClearCacheRacesTheLookup:TrackingManagerThreads.*:TrackingManagerLookups.AnswersAfterShutdownDoNothing:TrackingManagerLoop.*:TrackingManagerFailingCommits.*:OstrumClient.*:AsyncHTTPClientTest.*:SenderTest.*:InspectionPort.*:TrackingInspection.*'
  # The save manager: saves and loads from two threads, saves while a restore runs, the busy slots and
  # the shutdown of running cloud threads.
  tsan_run "$tsan/libs/savemanager/savemanager_tests" \
    --gtest_filter='*SaveThreads*:CloudSaves.ShutdownWhileEachSlotRuns:CloudSaves.EndSaveWhileAnUpload*:CloudRestores.RestoresReencipher*'
  # The options update with the asset service answering on its own thread while the game thread
  # updates; the pop-up front hidden from the pop-up server's thread, its view on the main thread.
  tsan_run "$tsan/libs/gameoptions/gameoptions_tests" --gtest_filter='GameOptionsUpdate.*'
  tsan_run "$tsan/promo/promo_tests" --gtest_filter='PopUpsFront.*'

  local failed=0 fuzz_pid=
  if command -v clang++ >/dev/null 2>&1; then
    nice -n 19 cmake -S . -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
          -DCMAKE_CXX_COMPILER=clang++ -DKOVO_FUZZ=ON -DKOVO_FUZZ_OPT=-O0 -DKOVO_BUILD_TESTS=OFF -DKOVO_BUILD_BENCH=OFF -DKOVO_UNITY=ON \
          >/dev/null && nice -n 19 cmake --build "$fuzz" -j "$side_jobs" --target kovo_fuzz_targets \
          >"$logs/fuzz-build.log" 2>&1 || { echo "The fuzz build failed:"; cat "$logs/fuzz-build.log"; failed=1; }
    if [ "$failed" -eq 0 ]; then
      # Beside CTest the fuzz runs take half the cores; after it, all of them. Each target gets six
      # seconds here (a run by hand gives it more).
      local jobs=$side_jobs
      [ ! -e "$logs/ctest-done" ] || jobs=$(nproc)
      FUZZ_SECONDS=${FUZZ_SECONDS:-6} FUZZ_JOBS=${FUZZ_JOBS:-$jobs} scripts/run-fuzz.sh "$fuzz" >"$logs/fuzz.log" 2>&1 &
      fuzz_pid=$!
    fi
  fi
  local k
  # A run that finds no test of its filter (a test moved out of the files the thread-checked build
  # compiles, see THREAD_TESTS) fails as well.
  for k in "${!tsan_pids[@]}"; do
    if ! wait "${tsan_pids[$k]}" || ! grep -q '^\[  PASSED  \] [1-9]' "$logs/${tsan_names[$k]}.log"; then
      echo "ThreadSanitizer run of ${tsan_names[$k]} failed:"
      cat "$logs/${tsan_names[$k]}.log"
      failed=1
    fi
  done
  if [ -n "$fuzz_pid" ]; then
    wait "$fuzz_pid" || failed=1
    cat "$logs/fuzz.log"
  fi
  return "$failed"
}
side_checks >"$logs/side.out" 2>&1 &
side_pid=$!

# The run-path cases (game/tests: the game run on its data, over half of CTest's time) need only the
# game and a few tools: they run as soon as those are built, while the rest of the build goes on at a
# lower priority beside them and fills the cores they leave idle.
cmake --build "$build" --target run_path_deps
ctest_failed=0
(cd "$build" && ctest --output-on-failure -j "$(nproc)" --timeout 300 -L run_path) >"$logs/run-path.out" 2>&1 &
run_path_pid=$!
nice -n 5 cmake --build "$build"
(cd "$build" && ctest --output-on-failure -j "$(nproc)" --timeout 300 -LE run_path) || ctest_failed=1
wait "$run_path_pid" || ctest_failed=1
run_path_pid=
echo "The run-path cases:"
cat "$logs/run-path.out"
touch "$logs/ctest-done"
side_failed=0
wait "$side_pid" || side_failed=1
side_pid=
cat "$logs/side.out"
[ "$side_failed" -eq 0 ] && [ "$ctest_failed" -eq 0 ] || exit 1
