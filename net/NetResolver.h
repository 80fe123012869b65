// Name and address look-ups on a worker thread, so that a slow name service never stalls the game.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Every call returns at once. The first question about a name or an address queues a look-up
// and answers kPending; asking again later (polling) gives the answer once the worker has it.
// Answers are kept for a minute after they were first seen, so that repeated questions (every
// frame, from comparisons, ...) cost nothing and a name that failed is tried again later.
class NetResolver {
public:
    enum class Answer { kFound, kPending, kNotFound };

    // Waiting look-ups beyond this are refused (kNotFound, logged) rather than queued.
    static constexpr size_t kMaxQueued = 16;
    // Answers kept; the oldest ones go first.
    static constexpr size_t kMaxAnswers = 64;
    static constexpr uint32_t kAnswerLifeMs = 60000;

    // IPv4 addresses (network order) of a name. Callers answer dotted texts themselves: they
    // need no thread.
    static Answer ByName(const char* name, std::vector<uint32_t>* out);
    // The name of an IPv4 address (network order).
    static Answer ByAddress(uint32_t ipv4, std::string* out);
    // Whether a look-up of the name was queued and has not been answered yet (asks nothing).
    static bool IsNamePending(const char* name);
    static bool IsAddressPending(uint32_t ipv4);

    // Drops the queue and every answer and stops the worker. A look-up already running cannot be
    // interrupted: its worker is left to finish on its own and its answer is thrown away.
    static void Shutdown();
    // Blocks until nothing is queued or running (tests).
    static void WaitUntilIdle();
    // The same, for at most the given milliseconds: a stuck name service must not hold the game.
    // True when the resolver became idle.
    static bool WaitUntilIdle(uint32_t milliseconds);
    // Blocks until every worker left running by Shutdown has returned.
    static void JoinAbandoned();
};
