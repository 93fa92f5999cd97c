// Messages on their way from the sender to a consumer that runs on a
// thread of its own (a synthesiser's audio callback, a file writer), each
// stamped with the moment it was sent. Private to the MIDI room.
//
// One producer (the sender, serialised by the mapper's device lock) and one
// consumer. Neither side takes a lock or allocates, so the timer thread is
// never held up by the consumer; a full queue drops the message and counts
// it rather than wait.
#pragma once

#include <atomic>
#include <cstdint>
#include <array>

#include "platform/midi/short_message.h"

struct StampedMessage {
    std::int64_t sentNs;   // steady_clock, ns since its epoch
    ShortMessage message;
};

constexpr std::uint32_t messageQueueSlots = 4096;   // a power of two
static_assert((messageQueueSlots & (messageQueueSlots - 1)) == 0);

// Positions count up for ever and are taken modulo the slots: the queue is
// empty when they are equal and full when they are a whole ring apart.
struct MessageQueue {
    std::array<StampedMessage, messageQueueSlots> slots{};
    alignas(64) std::atomic<std::uint32_t> written{0};   // the producer's
    alignas(64) std::atomic<std::uint32_t> read{0};      // the consumer's
    alignas(64) std::atomic<std::uint32_t> dropped{0};
};

// Producer: 1, or 0 when the queue is full (the message is then counted).
std::int32_t pushMessage(MessageQueue* queue, const StampedMessage& message);
// Consumer: 1 and the oldest message, left in the queue; 0 when empty.
std::int32_t peekMessage(MessageQueue* queue, StampedMessage* message);
// Consumer: takes the message the last peek returned.
void dropOldestMessage(MessageQueue* queue);
std::uint32_t droppedMessageCount(const MessageQueue* queue);
// Empties the queue and its count; only while neither side runs.
void clearMessageQueue(MessageQueue* queue);
