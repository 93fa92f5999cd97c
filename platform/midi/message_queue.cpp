#include "platform/midi/message_queue.h"

namespace {
constexpr std::uint32_t slotMask = messageQueueSlots - 1;
}  // namespace

// The release of each index pairs with the other side's acquire of it: the
// receiver sees a slot's contents once it sees the tail that covers it, and
// the sender reuses a slot only once it sees the head that has passed it.
std::int32_t pushMessage(MessageQueue* queue, const StampedMessage& message)
{
    const std::uint32_t tail = queue->tail.load(std::memory_order_relaxed);
    const std::uint32_t head = queue->head.load(std::memory_order_acquire);
    if (tail - head == messageQueueSlots) {
        queue->dropped.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    queue->ring[tail & slotMask] = message;
    queue->tail.store(tail + 1, std::memory_order_release);
    return 1;
}

std::int32_t peekMessage(MessageQueue* queue, StampedMessage* message)
{
    const std::uint32_t head = queue->head.load(std::memory_order_relaxed);
    if (head == queue->tail.load(std::memory_order_acquire)) return 0;
    *message = queue->ring[head & slotMask];
    return 1;
}

void dropOldestMessage(MessageQueue* queue)
{
    const std::uint32_t head = queue->head.load(std::memory_order_relaxed);
    if (head == queue->tail.load(std::memory_order_acquire)) return;
    queue->head.store(head + 1, std::memory_order_release);
}

std::uint32_t droppedMessageCount(const MessageQueue* queue) { return queue->dropped.load(std::memory_order_relaxed); }

void clearMessageQueue(MessageQueue* queue)
{
    queue->head.store(0, std::memory_order_relaxed);
    queue->tail.store(0, std::memory_order_relaxed);
    queue->dropped.store(0, std::memory_order_relaxed);
}
