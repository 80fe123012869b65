// Name and address look-ups on a worker thread, answers picked up by polling.
#include "net/NetResolver.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "core/DebugLog.h"
#include "platform/Sockets.h"
#include "platform/Time.h"

namespace {

using Answer = NetResolver::Answer;

// Answers name and address questions from a cache that one worker thread fills. A question becomes
// a key; Ask looks it up in Shared::entries and, when it is new, adds an unfinished entry and
// queues the key. Work takes keys off the queue, runs the blocking look-up without holding the
// lock and stores the result, which a later Ask returns. Resolver owns the current worker and
// those abandoned by Stop; its mutex is taken before a Shared's mutex. Each worker has its own
// Shared, so a new one can start while an old one is still stuck.
struct Entry {
    bool done = false;
    bool found = false;
    std::vector<uint32_t> addresses;
    std::string name;
    // Answers age from the first time the game sees them, not from when the worker wrote them.
    bool seen = false;
    uint32_t seenAt = 0;
    uint64_t serial = 0;
};

// 'N' and the name, or 'A' and the address's four bytes in network order.
std::string NameKey(const char* name)
{
    return std::string("N") + name;
}

std::string AddressKey(uint32_t ipv4)
{
    std::string key("A");
    key.append(reinterpret_cast<const char*>(&ipv4), sizeof(ipv4));
    return key;
}

// What one worker shares with the game thread; the worker holds it until it returns, so an
// abandoned worker never writes into freed memory.
struct Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    bool stop = false;
    bool busy = false;
    bool finished = false;
    std::deque<std::string> queue;
    std::map<std::string, Entry> entries;
    // Pairs a key with the serial of the answer it stands for, so that a record outlived by a
    // newer answer can be told apart.
    std::deque<std::pair<std::string, uint64_t>> answered; // oldest first
    uint64_t serial = 0;
};

// Runs without any lock, so it touches only the key and the caller's Entry. Results are copied out
// at once, since the hostent belongs to the socket library.
void LookUp(const std::string& key, Entry* out)
{
    if (key[0] == 'N') {
        const platform::hostent* entry = platform::gethostbyname(key.c_str() + 1);
        if (entry != nullptr && entry->h_addrtype == platform::AF_INET && entry->h_length == 4 &&
            entry->h_addr_list != nullptr) {
            for (char** item = entry->h_addr_list; *item != nullptr; ++item) {
                const auto* b = reinterpret_cast<const uint8_t*>(*item);
                out->addresses.push_back(platform::htonl((uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) |
                                                         (uint32_t(b[2]) << 8) | uint32_t(b[3])));
            }
        }
        out->found = !out->addresses.empty();
    } else {
        const platform::hostent* entry = platform::gethostbyaddr(key.data() + 1, 4, platform::AF_INET);
        if (entry != nullptr && entry->h_name != nullptr)
            out->name = entry->h_name;
        out->found = !out->name.empty();
    }
}

void Work(const std::shared_ptr<Shared> shared)
{
    std::unique_lock<std::mutex> lock(shared->mutex);
    for (;;) {
        shared->wake.wait(lock, [&] { return shared->stop || !shared->queue.empty(); });
        if (shared->stop)
            break;
        const std::string key = shared->queue.front();
        shared->queue.pop_front();
        shared->busy = true;
        // Released for the look-up, which can block for long; otherwise the game thread would hang
        // in Ask on the same mutex. busy tells Stop and the waiters that a key is out of the queue
        // but not yet answered.
        lock.unlock();
        Entry answer;
        LookUp(key, &answer);
        lock.lock();
        shared->busy = false;
        // Stop may have run during the look-up; the answer is then dropped.
        if (shared->stop)
            break;
        const auto found = shared->entries.find(key);
        if (found != shared->entries.end()) {
            answer.done = true;
            answer.serial = ++shared->serial;
            // Replaces the whole entry, so seen starts out false and the lifetime begins when Ask
            // first hands the answer out.
            found->second = std::move(answer);
            shared->answered.emplace_back(key, found->second.serial);
            while (shared->answered.size() > NetResolver::kMaxAnswers) {
                const auto oldest = shared->entries.find(shared->answered.front().first);
                // Erases only the answer this record was made for. If a name answered with serial
                // 3 expired and was answered again with serial 9, the old record leaves the new
                // entry alone. An entry still pending has serial 0, which no answer gets, as
                // counting starts at 1.
                if (oldest != shared->entries.end() && oldest->second.serial == shared->answered.front().second)
                    shared->entries.erase(oldest);
                shared->answered.pop_front();
            }
        }
        if (shared->queue.empty())
            shared->idle.notify_all();
    }
    shared->finished = true;
    shared->idle.notify_all();
}

struct Abandoned {
    std::thread worker;
    std::shared_ptr<Shared> shared;
};

struct Resolver {
    std::mutex mutex; // guards the members; taken before a Shared's mutex, never after
    std::shared_ptr<Shared> shared;
    std::thread worker;
    std::vector<Abandoned> abandoned;

    ~Resolver()
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Moves a busy worker to the abandoned list, so the loop below deals with it as well.
        Stop();
        // At exit a worker stuck in the name service is not waited for.
        for (Abandoned& item : abandoned) {
            if (Finished(*item.shared))
                item.worker.join();
            else
                item.worker.detach();
        }
    }

    static bool Finished(Shared& shared)
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        return shared.finished;
    }

    // Joins only workers that have set finished, their last step under the lock, so the join has
    // next to nothing to wait for.
    void Reap()
    {
        for (auto item = abandoned.begin(); item != abandoned.end();) {
            if (Finished(*item->shared)) {
                item->worker.join();
                item = abandoned.erase(item);
            } else {
                ++item;
            }
        }
    }

    // Does nothing while a worker is running. When the thread cannot be created shared stays null,
    // so the next question tries again.
    bool Start()
    {
        if (shared)
            return true;
        Reap();
        auto fresh = std::make_shared<Shared>();
        try {
            worker = std::thread(Work, fresh);
        } catch (const std::system_error&) {
            return false;
        }
        shared = std::move(fresh);
        return true;
    }

    // Expects the Resolver's mutex to be held, and leaves worker not joinable, by join or by move;
    // Start relies on that, because assigning to a joinable std::thread ends the program.
    void Stop()
    {
        Reap();
        if (!shared)
            return;
        bool busy = false;
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->stop = true;
            shared->queue.clear();
            shared->entries.clear();
            shared->answered.clear();
            // Read under the same lock that sets stop: a worker not busy now sees stop before it
            // can take another key, so joining it cannot wait on a look-up.
            busy = shared->busy;
        }
        shared->wake.notify_all();
        shared->idle.notify_all();
        // An idle worker leaves at once; a busy one may be inside a look-up for a long time.
        if (busy)
            abandoned.push_back({std::move(worker), shared});
        else
            worker.join();
        shared.reset();
    }
};

Resolver& Instance()
{
    static Resolver resolver;
    return resolver;
}

enum class Refused { kNo, kQueueFull, kNoWorker };

// A refused question leaves no entry behind, so asking again later starts afresh.
Answer Ask(const std::string& key, Entry* out, Refused* refused)
{
    Resolver& resolver = Instance();
    std::lock_guard<std::mutex> outer(resolver.mutex);
    if (!resolver.Start()) {
        *refused = Refused::kNoWorker;
        return Answer::kNotFound;
    }
    Shared& shared = *resolver.shared;
    std::lock_guard<std::mutex> lock(shared.mutex);
    auto found = shared.entries.find(key);
    if (found != shared.entries.end() && found->second.done) {
        Entry& entry = found->second;
        const uint32_t now = timeGetTime();
        if (!entry.seen) {
            entry.seen = true;
            entry.seenAt = now;
        } else if (now - entry.seenAt >= NetResolver::kAnswerLifeMs) {
            shared.entries.erase(found);
            found = shared.entries.end();
        }
    }
    if (found != shared.entries.end()) {
        if (!found->second.done)
            return Answer::kPending;
        *out = found->second;
        return out->found ? Answer::kFound : Answer::kNotFound;
    }
    // Counts waiting keys only; the one being looked up has already left the queue, so with 16
    // waiting a 17th is refused.
    if (shared.queue.size() >= NetResolver::kMaxQueued) {
        *refused = Refused::kQueueFull;
        return Answer::kNotFound;
    }
    shared.entries[key] = Entry();
    shared.queue.push_back(key);
    shared.wake.notify_one();
    return Answer::kPending;
}

// Logs after Ask has returned and released both mutexes, so writing the log holds up neither the
// worker nor other callers.
Answer AskAndLog(const std::string& key, Entry* out)
{
    Refused refused = Refused::kNo;
    const Answer answer = Ask(key, out, &refused);
    if (refused != Refused::kNo) {
        gDebugLog << (refused == Refused::kQueueFull ? "Brannock: Too many name look-ups waiting\n"
                                                     : "Brannock: Unable to start the name look-up thread\n");
        gDebugLog.Flush();
    }
    return answer;
}

// Starts no worker and does not age the answer; a finished entry counts as not pending, even one
// past its lifetime.
bool Pending(const std::string& key)
{
    Resolver& resolver = Instance();
    std::lock_guard<std::mutex> outer(resolver.mutex);
    if (!resolver.shared)
        return false;
    std::lock_guard<std::mutex> lock(resolver.shared->mutex);
    const auto found = resolver.shared->entries.find(key);
    return found != resolver.shared->entries.end() && !found->second.done;
}

} // namespace

NetResolver::Answer NetResolver::ByName(const char* name, std::vector<uint32_t>* out)
{
    if (name == nullptr || *name == '\0')
        return Answer::kNotFound;
    Entry entry;
    const Answer answer = AskAndLog(NameKey(name), &entry);
    // Moves from the local copy that Ask filled; the cached entry keeps its addresses for the next
    // caller.
    if (answer == Answer::kFound && out != nullptr)
        *out = std::move(entry.addresses);
    return answer;
}

NetResolver::Answer NetResolver::ByAddress(uint32_t ipv4, std::string* out)
{
    Entry entry;
    const Answer answer = AskAndLog(AddressKey(ipv4), &entry);
    if (answer == Answer::kFound && out != nullptr)
        *out = std::move(entry.name);
    return answer;
}

bool NetResolver::IsNamePending(const char* name)
{
    return name != nullptr && *name != '\0' && Pending(NameKey(name));
}

bool NetResolver::IsAddressPending(uint32_t ipv4)
{
    return Pending(AddressKey(ipv4));
}

void NetResolver::Shutdown()
{
    Resolver& resolver = Instance();
    std::lock_guard<std::mutex> lock(resolver.mutex);
    resolver.Stop();
}

// Holds its own reference to Shared and lets go of the Resolver's mutex before waiting. Other
// calls can go on meanwhile, and a Shutdown can get in and end the wait through stop.
void NetResolver::WaitUntilIdle()
{
    std::shared_ptr<Shared> shared;
    {
        Resolver& resolver = Instance();
        std::lock_guard<std::mutex> lock(resolver.mutex);
        shared = resolver.shared;
    }
    if (!shared)
        return;
    std::unique_lock<std::mutex> lock(shared->mutex);
    shared->idle.wait(lock, [&] { return shared->stop || (shared->queue.empty() && !shared->busy); });
}

// Also true when no worker was ever started, or when Shutdown ends the wait, even if an abandoned
// look-up is still running.
bool NetResolver::WaitUntilIdle(uint32_t milliseconds)
{
    std::shared_ptr<Shared> shared;
    {
        Resolver& resolver = Instance();
        std::lock_guard<std::mutex> lock(resolver.mutex);
        shared = resolver.shared;
    }
    if (!shared)
        return true;
    std::unique_lock<std::mutex> lock(shared->mutex);
    return shared->idle.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                 [&] { return shared->stop || (shared->queue.empty() && !shared->busy); });
}

// Takes the list over under the lock and joins outside it, so questions are still answered while
// this blocks.
void NetResolver::JoinAbandoned()
{
    std::vector<Abandoned> workers;
    {
        Resolver& resolver = Instance();
        std::lock_guard<std::mutex> lock(resolver.mutex);
        workers.swap(resolver.abandoned);
    }
    for (Abandoned& item : workers)
        item.worker.join();
}
