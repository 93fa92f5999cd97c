/*
 * Prepares the input of a playback and reads back its output. makePlaybackSources fills the global
 * lists and recordInto chooses the recording before play; waitForChainEnd and readRecording follow
 * it. wordOf and playbackListWords pack messages and list nodes in the same way, so that what was
 * sent can be compared with what was listed.
 */
#include "tests/support/playback_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "sequencer/sequencer.h"
#include "sequencer/sequencer_testing.h"
#include "tests/support/artifact_path.h"

static void appendAll(EventList& list, std::uint8_t channel, const std::vector<ListEvent>& events)
{
    for (const ListEvent& e : events) {
        EventNode* node = e.kind == ProgramChange ? appendProgramChange(list, channel, e.key)
                                                  : appendNoteEvent(e.delta, channel, list, e.key, e.velocity);
        ASSERT_NE(node, nullptr);
        // appendProgramChange takes no delta, so it is stored here, for both kinds alike.
        node->delta = e.delta;
    }
}

void makePlaybackSources(const std::vector<ListEvent>& melody, const std::vector<ListEvent>& accompaniment)
{
    resetEventLists();
    appendAll(eventLists[0], 0, melody);
    appendAll(eventLists[4], 1, accompaniment);
    eventLists[0].playFlag = 1;
    eventLists[4].playFlag = 1;
}

std::string recordInto(const char* name)
{
    const std::string path = artifactPath(name);
    // Removes an earlier run's recording, which could otherwise be read as this one's.
    std::remove(path.c_str());
    const std::string setting = "record:" + path;
    configureMidiOut({.setting = setting.c_str()});
    return path;
}

bool waitForChainEnd(int timeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The chain is looked at before the clock, so one that has already ended gives true even with
    // a timeout of 0.
    while (playbackChainLive() != 0) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

Recording readRecording(const std::string& path)
{
    Recording recording{};
    std::string error;
    // A failed read is recorded as a test failure, but the function goes on with the messages it
    // has.
    EXPECT_EQ(readSmfFile(path.c_str(), &recording.file, &error), 1) << error;
    for (const SmfMessage& m : recording.file.messages) {
        ((m.status & 0xF0) == 0x80 ? recording.closing : recording.sent).push_back(m);
    }
    return recording;
}

std::uint32_t wordOf(const SmfMessage& message)
{
    // Status in the lowest byte: 0x90, key 60, velocity 96 give 0x603C90. A two-byte message
    // leaves the third byte 0.
    std::uint32_t word = message.status;
    if (message.length > 1) word |= static_cast<std::uint32_t>(message.data1) << 8;
    if (message.length > 2) word |= static_cast<std::uint32_t>(message.data2) << 16;
    return word;
}

std::vector<Instant> instantsOf(const std::vector<SmfMessage>& messages)
{
    std::vector<Instant> instants;
    for (const SmfMessage& m : messages) {
        // Measured from the group's first message, not the previous one: times 0, 1.5 and 2.5 make
        // two instants, the second starting at 2.5.
        if (instants.empty() || m.ms - instants.back().ms > 2.0) instants.push_back({m.ms, {}});
        instants.back().words.push_back(wordOf(m));
    }
    return instants;
}

std::vector<std::uint32_t> playbackListWords()
{
    std::vector<std::uint32_t> words;
    for (EventNode* node = firstEvent(playbackList); !atEnd(playbackList, node); node = node->next) {
        const std::uint32_t status = node->kind == ProgramChange ? 0xC0u : 0x90u;
        // The channel must be below 16 to fit beside the status: program 24 on channel 1 gives
        // 0x18C1.
        std::uint32_t word = status | node->channel | (static_cast<std::uint32_t>(node->data[0]) << 8);
        if (node->kind == Note) word |= static_cast<std::uint32_t>(node->data[1]) << 16;
        words.push_back(word);
    }
    return words;
}
