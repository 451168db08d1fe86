// Counts heap allocations over a whole game, its contests and victory screen included: this
// test binary replaces the global operator new and malloc, and counts while the game runs.
#include "play/contest.h"
#include "play/game.h"
#include "play/player.h"
#include "play/won_games.h"
#include "tests/game_support.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define VELTRANO_SANITIZED_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VELTRANO_SANITIZED_HEAP 1
#endif

namespace {

std::atomic<bool> countingAllocations{false};
std::atomic<long> allocationsCounted{0};
// Where the self-check keeps its blocks, so that the compiler cannot drop the calls.
void* volatile heapProbe = nullptr;

} // namespace

// The sanitizers bring their own heap; there the counting is left out and the test skipped.
#ifndef VELTRANO_SANITIZED_HEAP

namespace {

void noteAllocation() {
    if (countingAllocations.load(std::memory_order_relaxed))
        allocationsCounted.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);

void* malloc(std::size_t size) {
    noteAllocation();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    noteAllocation();
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size) {
    noteAllocation();
    return __libc_realloc(pointer, size);
}
}

namespace {

void* allocateOrThrow(std::size_t size) {
    noteAllocation();
    if (void* p = __libc_malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) {
    return allocateOrThrow(size);
}
void* operator new[](std::size_t size) {
    return allocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    noteAllocation();
    return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    noteAllocation();
    return __libc_malloc(size == 0 ? 1 : size);
}
void operator delete(void* pointer) noexcept {
    std::free(pointer);
}
void operator delete[](void* pointer) noexcept {
    std::free(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept {
    std::free(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept {
    std::free(pointer);
}

#endif

namespace {

TEST(AllocationTest, WholeGameAllocatesNothing) {
#ifdef VELTRANO_SANITIZED_HEAP
    GTEST_SKIP() << "the sanitizer's heap is not counted";
#endif
    // The counting itself must see a heap call: otherwise the replacement is not in effect.
    countingAllocations = true;
    heapProbe = std::malloc(16);
    std::free(heapProbe);
    heapProbe = new int(1);
    delete static_cast<int*>(heapProbe);
    countingAllocations = false;
    ASSERT_EQ(allocationsCounted.load(), 2);
    allocationsCounted = 0;

    // First a game played by reading the questions off the screen, to learn its answers
    // (and to let the scripted device grow its records): the goal, a contest lost at its
    // third question, the goal again and a won contest with its victory screen. Then the
    // same game replayed from its keys, each typed at its time again, counted from the start of
    // playGame to its return.
    startScriptedConsole();
    playerName = Text40("Ann Lee");
    wonGames = WonGamesTable{};
    setTimeOfDay(1'700'000'000'000'000);
    const std::string toTheGoal(50, 'R');
    answerByPlan(toTheGoal + "RRW" + toTheGoal + std::string(50, 'R'), " ");
    ASSERT_EQ(runScripted(playGame), -1);

    startScriptedConsole();
    setTimeOfDay(1'700'000'000'000'000);
    typeKeysTypedAgain();
    ASSERT_EQ(runScripted([] {
                  countingAllocations = true;
                  playGame();
                  countingAllocations = false;
              }),
              -1);
    countingAllocations = false;
    EXPECT_EQ(gameState.level, 50);
    EXPECT_EQ(journey.contestsTried, 2u);
    EXPECT_EQ(wonGames.count, 2); // the learning run and the counted one
    EXPECT_EQ(keysWaiting(), 0);
    EXPECT_EQ(allocationsCounted.load(), 0);
}

} // namespace
