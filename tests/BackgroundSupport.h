#pragma once
// Helpers for commands whose copies are written beside the window.
#include <QAction>
#include <QMenu>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "records/BackgroundWrites.h"

namespace quillon::test {

// Holds the writing threads of `writes` (those of every lane, or of `lane`) until released (or
// destroyed, or `heldFor` has passed), so that whatever is queued behind them is still on its
// way. The held writes carry `tag`.
class HeldWrites {
public:
    explicit HeldWrites(BackgroundWrites& writes,
                        std::chrono::milliseconds heldFor = std::chrono::hours(1), int tag = 99,
                        int lane = -1)
        : gate_(std::make_shared<Gate>())
    {
        for (int l = 0; l < BackgroundWrites::Lanes; ++l)
            if (lane < 0 || l == lane)
                writes.Add(
                    tag,
                    [gate = gate_, heldFor](const std::atomic<bool>&) {
                        std::unique_lock<std::mutex> lock(gate->mutex);
                        ++gate->begun;
                        gate->opened.notify_all();
                        gate->opened.wait_for(lock, heldFor, [&] { return gate->open; });
                        return BackgroundWrites::Outcome{};
                    },
                    l);
    }
    ~HeldWrites() { Release(); }
    // Waits until the held write is under way on `lanes` lanes: one not yet begun is dropped at
    // once by a stop, and the command that stops it then has nothing to wait for.
    bool AwaitBegun(int lanes = BackgroundWrites::Lanes,
                    std::chrono::milliseconds within = std::chrono::seconds(10))
    {
        std::unique_lock<std::mutex> lock(gate_->mutex);
        return gate_->opened.wait_for(lock, within, [&] { return gate_->begun >= lanes; });
    }
    void Release()
    {
        const std::lock_guard<std::mutex> lock(gate_->mutex);
        gate_->open = true;
        gate_->opened.notify_all();
    }

private:
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        int begun = 0;
    };
    std::shared_ptr<Gate> gate_;
};

// Chooses a menu item as the user does: its menu opens (and updates its items), then the item
// is chosen. False when the item was disabled.
inline bool ChooseMenuItem(QAction* item)
{
    for (QObject* owner : item->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(owner)) {
            emit menu->aboutToShow();
            break;
        }
    if (!item->isEnabled())
        return false;
    item->trigger();
    return true;
}

}  // namespace quillon::test
