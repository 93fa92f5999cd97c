// The stamped-message queue between the timer thread and a receiver: order,
// a full queue that drops and counts instead of waiting, and a sender and a
// receiver running at once (the test runs under ThreadSanitizer in CI).
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "platform/midi/midi_testing.h"

namespace {

StampedMessage stamped(std::int64_t n)
{
    return {n, ShortMessage{0x90, static_cast<BYTE>(n & 0x7F), static_cast<BYTE>((n >> 7) & 0x7F), 3}};
}

std::unique_ptr<MessageQueue> emptyQueue()
{
    auto queue = std::make_unique<MessageQueue>();
    clearMessageQueue(queue.get());
    return queue;
}

}  // namespace

TEST(MessageQueue, GivesMessagesBackInTheOrderSentAcrossTheRingsEnd)
{
    auto queue = emptyQueue();
    StampedMessage out{};
    EXPECT_EQ(peekMessage(queue.get(), &out), 0);
    // Three passes round the ring, so the indices wrap over every slot.
    std::int64_t taken = 0;
    for (std::int64_t sent = 0; sent < 3 * messageQueueSlots; sent++) {
        ASSERT_EQ(pushMessage(queue.get(), stamped(sent)), 1);
        if (sent % 3 == 2) continue;   // the receiver falls behind a little
        ASSERT_EQ(peekMessage(queue.get(), &out), 1);
        ASSERT_EQ(out.sentNs, taken);
        ASSERT_EQ(out.message.data1, taken & 0x7F);
        dropOldestMessage(queue.get());
        taken++;
    }
    while (peekMessage(queue.get(), &out) == 1) {
        ASSERT_EQ(out.sentNs, taken++);
        dropOldestMessage(queue.get());
    }
    EXPECT_EQ(taken, 3 * messageQueueSlots);
    EXPECT_EQ(droppedMessageCount(queue.get()), 0U);
}

TEST(MessageQueue, FullQueueDropsTheNewMessageAndCountsIt)
{
    auto queue = emptyQueue();
    for (std::int64_t sent = 0; sent < messageQueueSlots; sent++) ASSERT_EQ(pushMessage(queue.get(), stamped(sent)), 1);
    EXPECT_EQ(pushMessage(queue.get(), stamped(-1)), 0);
    EXPECT_EQ(pushMessage(queue.get(), stamped(-2)), 0);
    EXPECT_EQ(droppedMessageCount(queue.get()), 2U);

    // What was queued is intact; one taken makes room for one more.
    StampedMessage out{};
    ASSERT_EQ(peekMessage(queue.get(), &out), 1);
    EXPECT_EQ(out.sentNs, 0);
    dropOldestMessage(queue.get());
    EXPECT_EQ(pushMessage(queue.get(), stamped(messageQueueSlots)), 1);
    std::int64_t expected = 1;
    while (peekMessage(queue.get(), &out) == 1) {
        ASSERT_EQ(out.sentNs, expected++);
        dropOldestMessage(queue.get());
    }
    EXPECT_EQ(expected, messageQueueSlots + 1);

    clearMessageQueue(queue.get());
    EXPECT_EQ(droppedMessageCount(queue.get()), 0U);
    dropOldestMessage(queue.get());   // taking from an empty queue changes nothing
    EXPECT_EQ(peekMessage(queue.get(), &out), 0);
}

TEST(MessageQueue, SenderAndReceiverOnTwoThreadsLoseNothingTheCountDoesNotShow)
{
    auto queue = emptyQueue();
    constexpr std::int64_t total = 200000;
    std::int64_t accepted = 0;
    std::thread sender([&queue, &accepted]() {
        for (std::int64_t sent = 0; sent < total; sent++) accepted += pushMessage(queue.get(), stamped(sent));
    });
    // Every message received is newer than the one before, and together with
    // the dropped ones they make up all that was sent.
    std::int64_t received = 0;
    std::int64_t last = -1;
    bool inOrder = true;
    const auto drain = [&]() {
        StampedMessage out{};
        while (peekMessage(queue.get(), &out) == 1) {
            inOrder = inOrder && out.sentNs > last && out.message.data1 == (out.sentNs & 0x7F);
            last = out.sentNs;
            received++;
            dropOldestMessage(queue.get());
        }
    };
    while (received + droppedMessageCount(queue.get()) < total) drain();
    sender.join();
    drain();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(received, accepted);
    EXPECT_EQ(received + droppedMessageCount(queue.get()), total);
}
