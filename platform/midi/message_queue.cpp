#include "platform/midi/message_queue.h"

std::int32_t pushMessage(MessageQueue* queue, const StampedMessage& message)
{
    const std::uint32_t written = queue->written.load(std::memory_order_relaxed);
    if (written - queue->read.load(std::memory_order_acquire) >= messageQueueSlots) {
        queue->dropped.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    queue->slots[written % messageQueueSlots] = message;
    queue->written.store(written + 1, std::memory_order_release);
    return 1;
}

std::int32_t peekMessage(MessageQueue* queue, StampedMessage* message)
{
    const std::uint32_t read = queue->read.load(std::memory_order_relaxed);
    if (read == queue->written.load(std::memory_order_acquire)) return 0;
    *message = queue->slots[read % messageQueueSlots];
    return 1;
}

void dropOldestMessage(MessageQueue* queue)
{
    const std::uint32_t read = queue->read.load(std::memory_order_relaxed);
    if (read == queue->written.load(std::memory_order_acquire)) return;
    queue->read.store(read + 1, std::memory_order_release);
}

std::uint32_t droppedMessageCount(const MessageQueue* queue)
{
    return queue->dropped.load(std::memory_order_relaxed);
}

void clearMessageQueue(MessageQueue* queue)
{
    queue->written.store(0);
    queue->read.store(0);
    queue->dropped.store(0);
}
