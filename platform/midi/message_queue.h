// A fixed-size queue of stamped messages from one sending thread (the timer
// thread, through midiOutShortMsg) to one receiving thread (an audio
// callback, a file writer), private to the MIDI room. Neither side locks,
// allocates or waits: the sender must never be held up by a slow receiver,
// so a full queue drops the message and counts it instead.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "platform/midi/short_message.h"
#include "platform/midi/steady_clock.h"

struct StampedMessage {
    std::int64_t sentNs;      // steadyNowNs() when it was sent
    ShortMessage message;
};

constexpr std::uint32_t messageQueueSlots = 4096;
static_assert((messageQueueSlots & (messageQueueSlots - 1)) == 0, "a power of two, so the counters may wrap");

// head and tail count every message ever taken and put; only their
// difference matters, and it never exceeds messageQueueSlots. Each sits on
// a cache line of its own so that the two sides do not slow each other.
struct MessageQueue {
    std::array<StampedMessage, messageQueueSlots> ring;   // not "slots", which Qt defines as a macro
    alignas(64) std::atomic<std::uint32_t> head;   // written by the receiver only
    alignas(64) std::atomic<std::uint32_t> tail;   // written by the sender only
    std::atomic<std::uint32_t> dropped;
};

// The sender's side. Returns 1, or 0 when the queue is full (the message is
// dropped and counted).
std::int32_t pushMessage(MessageQueue* queue, const StampedMessage& message);

// The receiver's side: the oldest message, left in the queue (1), or 0 when
// the queue is empty; then takes the message just peeked.
std::int32_t peekMessage(MessageQueue* queue, StampedMessage* message);
void dropOldestMessage(MessageQueue* queue);

// How many messages a full queue has dropped since it was last cleared.
std::uint32_t droppedMessageCount(const MessageQueue* queue);

// Empties the queue and its count. Only while neither side runs.
void clearMessageQueue(MessageQueue* queue);
