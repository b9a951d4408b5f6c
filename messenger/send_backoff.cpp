#include "messenger/send_backoff.h"

#include <algorithm>
#include <utility>

namespace chatterwick {

std::optional<UINT> sendLimit(const SendTurn& turn) {
    if (turn.slow != nullptr) {
        const bool due = turn.lastStatus || turn.now >= turn.slow->retryAt;
        // A try waits for a publication with room for it in the budget.
        if (!due || turn.elapsed + SHORT_SEND_LIMIT_MS > PUBLICATION_BUDGET_MS) {
            return std::nullopt;
        }
        return static_cast<UINT>(SHORT_SEND_LIMIT_MS);
    }
    if (turn.elapsed + SHORT_SEND_LIMIT_MS <= PUBLICATION_BUDGET_MS) {
        return static_cast<UINT>(PUBLICATION_BUDGET_MS - turn.elapsed);
    }
    if (turn.elapsed + SHORT_SEND_LIMIT_MS <= PUBLICATION_CEILING_MS) {
        return static_cast<UINT>(SHORT_SEND_LIMIT_MS);
    }
    return std::nullopt;
}

const SlowThread* SlowThreads::find(DWORD thread) const {
    const auto end = entries_.begin() + static_cast<std::ptrdiff_t>(count_);
    const auto entry = std::find_if(
        entries_.begin(), end, [thread](const SlowThread& slow) { return slow.thread == thread; });
    return entry == end ? nullptr : &*entry;
}

SlowThread* SlowThreads::entryOf(DWORD thread) {
    return const_cast<SlowThread*>(std::as_const(*this).find(thread));
}

void SlowThreads::keepOnly(std::span<const MessengerWindow> found) {
    const auto end = entries_.begin() + static_cast<std::ptrdiff_t>(count_);
    const auto kept = std::remove_if(entries_.begin(), end, [found](const SlowThread& slow) {
        return std::none_of(found.begin(), found.end(), [&slow](const MessengerWindow& window) {
            return window.thread == slow.thread;
        });
    });
    count_ = static_cast<std::size_t>(kept - entries_.begin());
}

void SlowThreads::noteFailure(DWORD thread, ULONGLONG now) {
    SlowThread* entry = entryOf(thread);
    if (entry != nullptr) {
        entry->backoff = std::min(entry->backoff * 2, LONGEST_BACKOFF_MS);
    } else {
        if (count_ < entries_.size()) {
            entry = &entries_[count_++];
        } else {
            entry = &*std::min_element(entries_.begin(), entries_.end(),
                                       [](const SlowThread& left, const SlowThread& right) {
                                           return left.retryAt < right.retryAt;
                                       });
        }
        *entry = SlowThread{thread, 0, FIRST_BACKOFF_MS};
    }
    entry->retryAt = now + entry->backoff;
}

void SlowThreads::noteAnswer(DWORD thread) {
    const auto end = entries_.begin() + static_cast<std::ptrdiff_t>(count_);
    const auto kept = std::remove_if(
        entries_.begin(), end, [thread](const SlowThread& slow) { return slow.thread == thread; });
    count_ = static_cast<std::size_t>(kept - entries_.begin());
}

SlowThreads& slowThreads() {
    static SlowThreads table;  // trivially destructible: usable until the process ends
    return table;
}

}  // namespace chatterwick
