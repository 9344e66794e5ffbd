// SPDX-License-Identifier: MIT
// A load that keeps other cores busy: spinning threads of normal priority, stopped and
// joined when the load goes out of scope, whatever path leaves it.
#pragma once

#include <atomic>
#include <thread>
#include <vector>

namespace bench {

class BusyLoad {
public:
    explicit BusyLoad(unsigned threadCount);
    ~BusyLoad();
    BusyLoad(const BusyLoad&) = delete;
    BusyLoad& operator=(const BusyLoad&) = delete;

    unsigned threadCount() const { return static_cast<unsigned>(threads_.size()); }

private:
    void stopAll();

    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

}  // namespace bench
